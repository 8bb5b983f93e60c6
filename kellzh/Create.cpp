// kellzh c: a level-0 archive of the named files.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "host/FileIo.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhName.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

std::optional<unsigned> ParseHex(const std::string& text, unsigned max) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (*end != 0 || value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace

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
    if (f.Text.empty()) continue;
    f.Value = ParseHex(f.Text, f.Max);
    if (!f.Value) return Fail(std::string("bad value for ") + f.Option + ": " + f.Text + " (hex, at most " +
                              (f.Max == 0xFF ? "FF" : "FFFF") + ")");
  }
  std::vector<LzhMemberInput> members;
  std::map<std::string, std::string> fileOf;  // member name -> the file it came from
  for (const std::string& path : options.Names) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() > 255 || !IsSafeMemberName(name.data(), static_cast<uint8_t>(name.size())))
      return Fail(path + ": not a DOS 8.3 file name: " + name);
    auto [at, added] = fileOf.emplace(name, path);
    if (!added) return Fail("two files would both be member " + name + ": " + at->second + " and " + path);
    LzhMemberInput member{name, {}, 0, 0, static_cast<uint8_t>(*attribute), true};
    std::string error;
    if (!ReadWholeFile(path, member.Data, error)) return Fail(error);
    if (member.Data.size() > 0xFFFFFFFFu) return Fail(path + ": larger than 4 GiB, too large for an LZH member");
    DosStampOfFile(path, member.Time, member.Date);
    if (time) member.Time = static_cast<uint16_t>(*time);
    if (date) member.Date = static_cast<uint16_t>(*date);
    members.push_back(std::move(member));
  }
  std::vector<uint8_t> archive;
  try {
    archive = WriteLzhArchive(members);
  } catch (const std::exception& e) {
    return Fail("cannot pack " + options.Archive + ": " + e.what());
  }
  std::string error;
  if (!WriteWholeFile(options.Archive, archive, error)) return Fail(error);
  return 0;
}
