// kellzh t, x and p: unpack the chosen members and check them; x writes files, p
// standard output.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/FileIo.h"
#include "host/Printable.h"
#include "lzh/LzhName.h"
#include "kellzh/Archive.h"
#include "kellzh/Replace.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

enum class Mode { Test, Extract, Print };

// Unpacks and checks one member; says what is wrong.
bool Unpack(const OpenedArchive& archive, const LzhEntry& entry, std::vector<uint8_t>& data) {
  if (!entry.Supported) {
    Fail(archive.Path + ": " + entry.Name + ": method " + entry.Method + " is not supported (only -lh0- and -lh1-)");
    return false;
  }
  const LzhStatus status = ExtractLzhEntry(archive.File, entry, data);
  if (status != LzhStatus::Ok) {
    Fail(archive.Path + ": " + entry.Name + ": " + LzhStatusText(status));
    return false;
  }
  return true;
}

// Writes the member's file inside the directory: under a temporary name there, renamed
// into place, so an existing file or link is replaced and never written through.
bool WriteMember(const std::string& directory, const LzhEntry& entry, const std::vector<uint8_t>& data,
                 ReplaceQuestion& question, bool& written) {
  written = false;
  if (entry.Name.size() > 255 || !IsSafeMemberName(entry.Name.data(), static_cast<uint8_t>(entry.Name.size()))) {
    Fail("refusing unsafe member name: " + entry.Name + " (not a plain DOS file name)");
    return false;
  }
  const std::string target = (std::filesystem::path(directory) / entry.Name).string();
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      Fail("cannot write " + target + ": a directory stands there");
      return false;
    }
    if (!question.MayReplace(target)) return true;
  } else if (errno != ENOENT) {
    Fail(SystemError("look at", target, errno));
    return false;
  }
  std::string error;
  if (!WriteWholeFile(target, data, error)) {
    Fail(error);
    return false;
  }
  written = true;
  if (auto time = MemberTime(entry); time && !SetFileTime(target, *time, error)) Warn(error);
  return true;
}

int Run(const ToolOptions& options, Mode mode) {
  auto archive = OpenArchive(options.Archive);
  if (!archive) return 1;
  if (mode == Mode::Extract) {
    struct stat info {};
    if (stat(options.Directory.c_str(), &info) != 0) return Fail(SystemError("extract into", options.Directory, errno));
    if (!S_ISDIR(info.st_mode)) return Fail("cannot extract into " + options.Directory + ": not a directory");
  }
  int unmatched = 0;
  const auto members = SelectMembers(archive->Listing, options.Names, unmatched);
  ReplaceQuestion question(options.Force);
  int failures = 0;
  for (const LzhEntry* entry : members) {
    std::vector<uint8_t> data;
    if (!Unpack(*archive, *entry, data)) {
      ++failures;
      continue;
    }
    if (mode == Mode::Test) {
      std::printf("%s ok\n", Printable(entry->Name).c_str());
    } else if (mode == Mode::Print) {
      if ((!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) ||
          std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      }
    } else {
      bool written = false;
      if (!WriteMember(options.Directory, *entry, data, question, written)) {
        ++failures;
      } else if (written) {
        std::printf("%s extracted\n", Printable(entry->Name).c_str());
      }
    }
  }
  return failures || unmatched || archive->Damaged || question.KeptUnasked() ? 1 : 0;
}

}  // namespace

int TestArchive(const ToolOptions& options) { return Run(options, Mode::Test); }
int ExtractArchive(const ToolOptions& options) { return Run(options, Mode::Extract); }
int PrintArchive(const ToolOptions& options) { return Run(options, Mode::Print); }
