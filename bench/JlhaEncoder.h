#pragma once
// jLHA (Debian's libjlha-java) as an -lh1- encoder: its command-line front end writes
// -lh5-, so a small Java program, compiled here when javac is present, asks the library
// for -lh1- members.

#include <optional>
#include <string>
#include <vector>

class JlhaEncoder {
 public:
  // Compiles the driver into `workDir`; nothing when Java, javac or the library is missing
  // (`why` says which).
  static std::optional<JlhaEncoder> Prepare(const std::string& workDir, std::string& why);

  // The command that packs `input` into `archive` as one level-0 -lh1- member.
  std::vector<std::string> Command(const std::string& archive, const std::string& input) const;

 private:
  std::string ClassPath;
};
