// kellzh c and a: an archive of the named files, packed one at a time and written as
// each is done (neither the archive nor a file is ever held whole). Level 0 with plain DOS names unless
// paths are asked for (then level 2); a adds to an archive, replacing members of the
// same name.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "host/FileIo.h"
#include "kellzh/Archive.h"
#include "kellzh/PackFile.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhName.h"

namespace {

// Reads one to four characters as hex; strtoul stops at the first character that is no digit, so
// the whole text must be used up. With max 0xFF, "20" gives 32, while "100" (256) and "2G" give
// nothing.
std::optional<unsigned> ParseHex(const std::string& text, unsigned max) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (*end != 0 || value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The member name for a file, or nothing (said why).
std::optional<std::string> MemberName(const std::string& path, const ToolOptions& options) {
  for (const char c : path) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      Fail(path + ": the name holds bytes outside ASCII, which DOS cannot show; rename the file");
      return std::nullopt;
    }
  }
  std::vector<std::string> parts;
  // Splits at each slash, dropping empty and "." parts: "./a//b.txt" gives a and b.txt. A ".."
  // stays in, for the check on paths further down.
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  if (parts.empty()) {
    Fail(path + ": no file name");
    return std::nullopt;
  }
  if (options.IgnorePaths) parts.erase(parts.begin(), parts.end() - 1);
  if (parts.size() > 1 && !options.KeepPaths) {
    Fail(path + ": a level-0 member holds no folder; --paths keeps the path (level 2), i stores the file name alone");
    return std::nullopt;
  }
  if (options.KeepPaths && !options.IgnorePaths &&
      (path[0] == '/' || std::find(parts.begin(), parts.end(), "..") != parts.end())) {
    Fail(path + ": --paths keeps relative paths inside the current folder only");
    return std::nullopt;
  }
  std::string name;
  for (std::string& part : parts) {
    if (!options.KeepPaths) part = Upper(part);
    // The length is checked before the cast, since 256 would wrap to 0 in a uint8_t.
    if (part.size() > 255 || !IsSafeMemberName(part.data(), static_cast<uint8_t>(part.size()))) {
      Fail(path + ": not a DOS 8.3 file name: " + part);
      return std::nullopt;
    }
    name += (name.empty() ? "" : "/") + part;
  }
  return name;
}

// Where the archive goes: a file under a temporary name until whole, or standard output.
class ArchiveOutput {
 public:
  Status Open(const std::string& path) {
    toStdout_ = path == "-";
    return toStdout_ ? Status::Done() : file_.Open(path);
  }
  Status Write(std::span<const uint8_t> bytes) {
    if (!toStdout_) return file_.Write(bytes.data(), bytes.size());
    if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return Status::Done();
    return Status::Failed(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  Status Commit() {
    if (!toStdout_) return file_.Commit();
    // fwrite may leave bytes in the stream's buffer, so a full disk can show up only at this
    // flush.
    if (std::fflush(stdout) == 0) return Status::Done();
    return Status::Failed(std::string("cannot write to standard output: ") + std::strerror(errno));
  }

 private:
  bool toStdout_ = false;
  OutputFile file_;
};

// What c may replace: nothing, an LZH archive, or (with -f) any regular file.
bool MayReplace(const ToolOptions& options) {
  struct stat info {};
  if (options.Archive == "-" || stat(options.Archive.c_str(), &info) != 0) return true;
  if (Status regular = RegularFileOnly("write", options.Archive, info.st_mode); !regular)
    return Refuse(regular.Message());
  if (options.Force) return true;
  // An unreadable file is refused like one that holds no archive; only a successful check with a
  // true answer lets c go on.
  const Result<bool> archive = HoldsLzhArchive(options.Archive);
  return (archive && *archive) || Refuse(options.Archive + " exists and is not an LZH archive: kept (-f replaces it)");
}

}  // namespace

// Checks the options and input files before the output is opened, so a wrong name or value leaves
// an existing archive alone. The output then gets, in this order, the old members kept by a, the
// new members and the end mark, and only Commit at the end puts it in place; a return before that
// leaves the old archive standing. Gives 0 on success.
int CreateArchive(const ToolOptions& options) {
  std::optional<unsigned> time, date, attribute = 0x20;
  struct Field {
    const char* Option;
    const std::string& Text;
    std::optional<unsigned>& Value;
    unsigned Max;
  } fields[] = {{"--time", options.Time, time, 0xFFFF},
                {"--date", options.Date, date, 0xFFFF},
                {"--attr", options.Attribute, attribute, 0xFF}};
  for (Field& f : fields) {
    // An option not given keeps its default: 0x20 for the attribute, and no value for time and
    // date, which leaves the file's own stamp in use.
    if (f.Text.empty()) continue;
    f.Value = ParseHex(f.Text, f.Max);
    if (!f.Value)
      return Fail(std::string("bad value for ") + f.Option + ": " + f.Text + " (hex, at most " +
                  (f.Max == 0xFF ? "FF" : "FFFF") + ")");
  }
  std::map<std::string, std::string> fileOf;                // member name, in upper case -> the file it came from
  std::vector<std::pair<std::string, std::string>> inputs;  // member name, file
  for (const std::string& path : options.Names) {
    const auto name = MemberName(path, options);
    if (!name) return 1;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Fail(SystemError("read", path, errno));
    if (Status regular = RegularFileOnly("read", path, info.st_mode); !regular) return Fail(regular.Message());
    if (info.st_size > 0xFFFFFFFFLL) return Fail(path + ": larger than 4 GiB, too large for an LZH member");
    // emplace leaves an existing entry as it is, so at->second still names the first file. The key
    // in upper case makes a/x.txt and A/X.TXT clash under --paths, where names keep their case.
    auto [at, added] = fileOf.emplace(Upper(*name), path);
    if (!added) return Fail("two files would both be member " + *name + ": " + at->second + " and " + path);
    inputs.emplace_back(*name, path);
  }

  // a: the members already there that no file replaces, copied as they stand.
  std::unique_ptr<OpenedArchive> old;
  if (options.Command == 'a' && options.Archive != "-" && access(options.Archive.c_str(), F_OK) == 0) {
    old = OpenArchive(options.Archive);
    if (!old) return 1;
    // Only members are copied below, so a program in front of them would be lost.
    if (old->Damaged || old->Start() != 0)
      return Fail("cannot add to " + options.Archive + ": " +
                  (old->Damaged ? "it is damaged" : "a program stands before the archive"));
  } else if (options.Command == 'c' && !MayReplace(options)) {
    return 1;
  }
  ArchiveOutput out;
  if (Status opened = out.Open(options.Archive); !opened) return Fail(opened.Message());
  if (old) {
    Status copied;
    std::vector<uint8_t> block(1 << 16);
    (void)ForEachMember(*old, {}, [&](const LzhEntry& entry) {
      // The callback cannot stop ForEachMember, so after a failed write it skips the members that
      // remain. fileOf is keyed in upper case, so a new README.TXT replaces an old readme.txt.
      if (!copied || fileOf.count(Upper(entry.Name))) return;
      // Header and packed data go over unchanged in one run, with no unpacking: with Offset 0,
      // DataOffset 30 and PackedSize 100, bytes 0 to 129 are copied, in blocks of at most 64 KiB.
      for (uint64_t at = entry.Offset, end = entry.DataOffset + entry.PackedSize; at < end && copied;) {
        const size_t got = old->File.ReadAt(at, block.data(), size_t(std::min<uint64_t>(block.size(), end - at)));
        if (got == 0) break;  // said by ForEachMember, from the file's failure
        copied = out.Write({block.data(), got});
        at += got;
      }
    });
    if (!copied) return Fail(copied.Message());
    // ForEachMember can set Damaged while it walks, after the check made on opening, so it is
    // asked again before anything new is packed.
    if (old->Damaged) return Fail("cannot add to " + options.Archive + ": it is damaged");
  }
  // Packed data waits beside the archive (on its disk), or in the temporary folder.
  const char* temporary = std::getenv("TMPDIR");
  // For out/a.lzh the spool folder is out; for a.lzh alone it is the current folder, since the
  // parent path is empty.
  const std::string spool = options.Archive == "-" ? (temporary && *temporary ? temporary : "/tmp")
                            : std::filesystem::path(options.Archive).parent_path().empty()
                                ? std::string(".")
                                : std::filesystem::path(options.Archive).parent_path().string();
  for (const auto& [name, path] : inputs) {
    LzhMemberInput member{name, {}, 0, 0, static_cast<uint8_t>(*attribute), true};
    DosStampOfFile(path, member.Time, member.Date);
    // --time and --date each override their own half of the file's stamp, so one can be given
    // without the other.
    if (time) member.Time = static_cast<uint16_t>(*time);
    if (date) member.Date = static_cast<uint16_t>(*date);
    if (options.KeepPaths) {
      struct stat info {};
      member.Level = 2;
      member.UnixTime = stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
    }
    const Status packed =
        PackFile(path, member, spool, [&out](std::span<const uint8_t> bytes) { return out.Write(bytes); });
    if (!packed) return Fail(packed.Message());
  }
  // The copy of old members took no end mark along, so this one closes the archive, after the last
  // member.
  const uint8_t end = LzhEndOfArchive;
  if (Status written = out.Write({&end, 1}); !written) return Fail(written.Message());
  if (Status committed = out.Commit(); !committed) return Fail(committed.Message());
  return 0;
}
