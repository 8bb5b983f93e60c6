// kellzh: create, list, test and extract level-0 -lh1- archives.

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "LzhArchive.h"
#include "LzhName.h"

namespace {

const char* Usage =
    "usage: kellzh c ARCHIVE [--time HHHH] [--date HHHH] [--attr HH] FILE...\n"
    "       kellzh l ARCHIVE\n"
    "       kellzh t ARCHIVE\n"
    "       kellzh x ARCHIVE [DIR]\n"
    "c creates an archive (members named after the files, upper-cased; time and date in\n"
    "  DOS format as hex, default the file's; attribute default 20), l lists, t tests,\n"
    "  x extracts into DIR (default the current directory).\n";

// Returns 1 so that a command can print its message and give its exit code in one statement. Open
// and TestOrExtract ignore the value where they carry on.
int Fail(const std::string& message) {
  std::fprintf(stderr, "kellzh: %s\n", message.c_str());
  return 1;
}

// An empty file gives an empty vector; only a failed open or read gives nullopt.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the stream
  // state tested next.
  out.close();
  return static_cast<bool>(out);
}

std::optional<unsigned> ParseHex(const std::string& text, unsigned max) {
  // The four characters include a 0x prefix if there is one: "0x1F" is accepted as 31.
  if (text.empty() || text.size() > 4) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // Parsing must end at the terminator, which refuses "2G". For --attr, "100" is refused as well,
  // since 256 is above 0xFF.
  if (*end != 0 || value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

// Modification time as DOS time and date (local time).
void DosStamp(const std::string& path, uint16_t& time, uint16_t& date) {
  struct stat info {};
  // Cleared first, so a failed stat or a year before 1980 leaves both stamps 0.
  time = date = 0;
  if (stat(path.c_str(), &info) != 0) return;
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  if (local.tm_year < 80) return;
  // Hours start at bit 11, minutes at bit 5, and seconds are stored halved: 13:45:30 becomes
  // 0x6DAF. An odd second is rounded down.
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  // tm_year counts from 1900 and tm_mon from 0, hence the 80 and the 1. 15 March 1995 becomes
  // 0x1E6F.
  date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::string Name(const LzhHeader& header) { return std::string(header.Name, header.NameLength); }

// Lists the archive or explains why it cannot.
std::optional<LzhListing> Open(const std::string& path, std::vector<uint8_t>& file, bool& damaged) {
  auto bytes = ReadFile(path);
  if (!bytes) {
    Fail("cannot read " + path);
    return std::nullopt;
  }
  // The bytes go to the caller because extraction needs them again together with the listed
  // entries.
  file = std::move(*bytes);
  LzhListing listing = ListLzhArchive(file);
  damaged = listing.Status != LzhStatus::Ok;
  if (damaged) {
    Fail(path + ": " + LzhStatusText(listing.Status) + " at offset " + std::to_string(listing.FailOffset));
    // Entries found before the damage are still returned, so they can be listed or extracted;
    // 'damaged' then makes the command exit with 1.
    if (listing.Entries.empty()) return std::nullopt;
  }
  return listing;
}

// Reads and checks the inputs before it writes, so a bad option, an unreadable file or a refused
// name leaves an existing archive as it was.
int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("no archive name\n" + std::string(Usage));
  std::optional<unsigned> time, date;
  unsigned attribute = 0x20;
  std::vector<LzhMemberInput> members;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--time" || arg == "--date" || arg == "--attr") {
      if (i + 1 == args.size()) return Fail(arg + " needs a hex value");
      // The increment consumes the value, so the loop does not take it for a file name.
      auto value = ParseHex(args[++i], arg == "--attr" ? 0xFF : 0xFFFF);
      if (!value) return Fail("bad value for " + arg + ": " + args[i]);
      if (arg == "--time") {
        time = *value;
      } else if (arg == "--date") {
        date = *value;
      } else {
        attribute = *value;
      }
      continue;
    }
    auto data = ReadFile(arg);
    if (!data) return Fail("cannot read " + arg);
    std::string name = std::filesystem::path(arg).filename().string();
    // toupper is undefined for negative values, which a plain char may hold; hence the cast to
    // unsigned char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length parameter has eight bits. Without the cap, a 260-character name would be checked
    // as one of 4 characters.
    if (!IsSafeMemberName(name.data(), static_cast<uint8_t>(name.size() > 255 ? 255 : name.size()))) {
      return Fail("not a DOS 8.3 file name: " + name);
    }
    LzhMemberInput member{name, std::move(*data), 0, 0, 0};
    DosStamp(arg, member.Time, member.Date);
    members.push_back(std::move(member));
  }
  if (members.empty()) return Fail("no files to add");
  // Applied after the loop, so an option also covers files named before it on the command line. If
  // an option is repeated, the last value counts.
  for (LzhMemberInput& member : members) {
    if (time) member.Time = static_cast<uint16_t>(*time);
    if (date) member.Date = static_cast<uint16_t>(*date);
    member.Attribute = static_cast<uint8_t>(attribute);
  }
  if (!WriteFile(args[0], WriteLzhArchive(members))) return Fail("cannot write " + args[0]);
  return 0;
}

int List(const std::string& path) {
  std::vector<uint8_t> file;
  bool damaged = false;
  auto listing = Open(path, file, damaged);
  if (!listing) return 1;
  if (listing->Start != 0) std::printf("archive at offset %zu\n", listing->Start);
  std::printf("%-12s %10s %10s %6s %-5s %-16s %4s %4s\n", "name", "original", "packed", "ratio", "meth",
              "date time", "crc", "attr");
  // Summed in 64 bits, as the members' sizes together may exceed 32 bits.
  uint64_t original = 0, packed = 0;
  for (const LzhEntry& e : listing->Entries) {
    const LzhHeader& h = e.Header;
    // An empty member has no ratio and shows 0. Otherwise 300 bytes packed from 1200 show as
    // 25.0%.
    double ratio = h.UnpackedSize ? 100.0 * h.PackedSize / h.UnpackedSize : 0.0;
    // Takes apart the fields DosStamp packs: 0x1E6F prints as 1995-03-15 and 0x6DAF as 13:45:30,
    // the seconds doubled again.
    std::printf("%-12s %10u %10u %5.1f%% %-5s %04u-%02u-%02u %02u:%02u:%02u %04x %02x\n", Name(h).c_str(),
                h.UnpackedSize, h.PackedSize, ratio, h.Method == LzhMethod::Lh1 ? "lh1" : "lh0",
                1980 + (h.Date >> 9), (h.Date >> 5) & 15, h.Date & 31, h.Time >> 11, (h.Time >> 5) & 63,
                (h.Time & 31) * 2, h.Crc, h.Attribute);
    original += h.UnpackedSize;
    packed += h.PackedSize;
  }
  std::printf("%zu files, %llu bytes, packed %llu\n", listing->Entries.size(),
              static_cast<unsigned long long>(original), static_cast<unsigned long long>(packed));
  return damaged ? 1 : 0;
}

// A null directory means test only. One member's failure is reported and counted, and the loop
// goes on with the next member.
int TestOrExtract(const std::string& path, const std::string* directory) {
  std::vector<uint8_t> file;
  bool damaged = false;
  auto listing = Open(path, file, damaged);
  if (!listing) return 1;
  int failures = 0;
  for (const LzhEntry& e : listing->Entries) {
    std::string name = Name(e.Header);
    std::vector<uint8_t> data;
    // Testing decodes each member in full as well. The data stays in memory until the status is
    // known, so a member that fails to decode creates no file.
    LzhStatus status = ExtractLzhEntry(file, e, data);
    if (status != LzhStatus::Ok) {
      Fail(name + ": " + LzhStatusText(status));
      ++failures;
      continue;
    }
    if (directory) {
      // The name comes from the archive and is about to become part of a path, so it is checked
      // before it is joined to the directory.
      if (!IsSafeMemberName(e.Header.Name, e.Header.NameLength)) {
        Fail("refusing unsafe member name: " + name);
        ++failures;
        continue;
      }
      std::string target = (std::filesystem::path(*directory) / name).string();
      if (!WriteFile(target, data)) {
        Fail("cannot write " + target);
        ++failures;
        continue;
      }
    }
    std::printf("%s %s\n", name.c_str(), directory ? "extracted" : "ok");
  }
  // The condition groups as (failures || damaged): intact members from a damaged archive still end
  // in exit code 1.
  return failures || damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::string command = args[0];
  // With the command removed, args[0] is the archive in every branch below.
  args.erase(args.begin());
  if (command == "c") return Create(args);
  if (command == "l" && args.size() == 1) return List(args[0]);
  if (command == "t" && args.size() == 1) return TestOrExtract(args[0], nullptr);
  // A surplus argument matches no branch and ends in the usage text with code 2, which sets it
  // apart from the 1 of a failed command.
  if (command == "x" && args.size() <= 2) {
    std::string directory = args.size() == 2 ? args[1] : ".";
    return TestOrExtract(args[0], &directory);
  }
  std::fputs(Usage, stderr);
  return 2;
}
