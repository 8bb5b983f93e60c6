/*
 * Loads the members of a distribution from a folder and guards that folder against clashing output
 * names. ReadProductFolder groups the directory entries by upper-case name, takes each member out
 * of that map, and reports what remains as extra. It collects problems instead of stopping at the
 * first, so Files may be incomplete whenever Errors is not empty. CheckNotBesideMember then works
 * from the Sources it recorded.
 */
#include "kelbuild/ProductFolder.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "host/FileIo.h"
#include "host/Printable.h"

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string name) {
  // toupper is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string List(const std::vector<std::string>& names) {
  std::string text;
  // Names of the folder reach a terminal: control bytes shown as \xNN.
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + Printable(names[i]);
  return text;
}

}  // namespace

ProductFolder ReadProductFolder(const fs::path& folder, size_t limit) {
  ProductFolder result;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error || !fs::exists(status)) {
    result.Errors.push_back("the product folder " + folder.string() + " does not exist");
    return result;
  }
  if (!fs::is_directory(status)) {
    result.Errors.push_back("the product folder " + folder.string() + " is not a folder");
    return result;
  }

  // Upper-case name -> the names the folder holds under it.
  std::map<std::string, std::vector<std::string>> present;
  fs::directory_iterator entries(folder, error);
  if (error) {
    result.Errors.push_back(SystemError("list the product folder", folder, error.value()));
    return result;
  }
  // A failed increment makes the iterator equal to the end, so the loop can finish without
  // reaching its own check. The test after the loop catches that; a partial listing would report
  // members as missing.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    present[Upper(name)].push_back(name);
  }
  if (error) {
    result.Errors.push_back(SystemError("list the product folder", folder, error.value()));
    return result;
  }

  std::vector<std::string> missing;
  for (const char* member : ProductMembers) {
    auto found = present.find(member);
    if (found == present.end()) {
      missing.push_back(member);
      continue;
    }
    std::vector<std::string>& names = found->second;
    // With "kel.exe" and "KEL.EXE" both present neither is read, since nothing tells which one is
    // meant.
    if (names.size() > 1) {
      std::sort(names.begin(), names.end());
      result.Errors.push_back("the product folder " + folder.string() + " holds " + List(names) +
                              ": names that DOS cannot tell apart");
    } else {
      const fs::path path = folder / names[0];
      if (Result<InputFile> read = ReadInput(path, limit)) {
        // Files and Sources grow together, so one index serves both: the member's listed name in
        // one, the path as found on disk in the other.
        result.Files.push_back({member, std::move(read->Bytes)});
        result.Sources.push_back({path, read->Modified});
      } else {
        result.Errors.push_back(read.Message());
      }
    }
    // Erased even after an error, so that a member already reported is not also named as an extra
    // file.
    present.erase(found);
  }
  if (!missing.empty())
    result.Errors.insert(result.Errors.begin(), "the product folder " + folder.string() + " lacks " + List(missing));

  std::vector<std::string> extra;
  for (const auto& [upper, names] : present) extra.insert(extra.end(), names.begin(), names.end());
  if (!extra.empty()) {
    // Sorted so that the message does not depend on the order in which the directory was listed.
    std::sort(extra.begin(), extra.end());
    result.Warnings.push_back("the product folder " + folder.string() +
                              " holds files that are not shipped: " + List(extra) +
                              "; KELSW.EXE carries only the seven members: move them out of the "
                              "folder, or rename one that is a member under another name");
  }
  return result;
}

Status CheckNotBesideMember(const ProductFolder& product, const std::string& role, const fs::path& output) {
  const std::string name = output.filename().string();
  for (size_t i = 0; i < product.Sources.size(); ++i) {
    const fs::path& member = product.Sources[i].Path;
    // Only a name differing in case alone goes on: "kel.hlp" against KEL.HLP does, an identical
    // name does not.
    if (member.filename() == name || Upper(member.filename().string()) != Upper(name)) continue;
    // A bare file name has an empty parent path, which stands for the current folder.
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    const Result<FileIdentity> here = IdentifyFile(folder), there = IdentifyFile(member.parent_path());
    // Folders are compared by identity, not by path text; if either cannot be identified, the
    // output is not refused.
    if (here && there && *here == *there)
      return Status::Failed(role + " " + Printable(output.string()) + " would stand in the product folder beside " +
                            Printable(member.string()) + ", a name DOS cannot tell apart from it; write it elsewhere");
  }
  return Status::Done();
}
