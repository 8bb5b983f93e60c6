/*
 * Helpers for tests that run programs under DOS: they read and set file times as UTC text, lay out
 * drive C for a run, carry one run's drive C into another, and look through captured screens for
 * DOS's own prompts. Stamp and SetStamp share one text format, so a time set by one can be
 * compared with what the other returns.
 */
#include "tests/freedos/FreeDosSupport.h"

#include <time.h>

#include <chrono>
#include <ctime>

namespace freedos {

std::string Stamp(const fs::path& file) {
  std::error_code ec;
  const auto when = fs::last_write_time(file, ec);
  // An unreadable time comes back as text rather than an exception, so a failed comparison shows
  // the path.
  if (ec) return "(no file " + file.string() + ")";
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void SetStamp(const fs::path& file, const char* when) {
  std::tm tm{};
  strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
  // timegm takes the fields as UTC, matching gmtime_r in Stamp; mktime would shift them by the
  // host's time zone.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(timegm(&tm))));
}

void StartFromDownload(DosBoxRun& run, const fs::path& installer) {
  run.HardDiskImage('C');
  run.Put('C', "DOWNLOAD\\KELSW.EXE", installer);
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("KELSW.EXE");
}

void CarryImage(const DosBoxRun& from, DosBoxRun& to) {
  const fs::path folder = to.HardDiskImage('C');
  const fs::path source = from.Folder('C');
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path target = folder / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      // The iterator gives a folder before its contents, so the target folder exists when its
      // files are copied.
      fs::create_directories(target);
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
      // Copying gives the target a new time, so the source's time is put back afterwards.
      fs::last_write_time(target, entry.last_write_time());
    }
  }
}

std::string DosPromptShown(const RunResult& result) {
  // FreeCOM's and the kernel's words for a critical error or a break.
  static const char* const words[] = {"(A)bort", "(R)etry", "(I)gnore", "(F)ail", "Abort, Retry", "general failure",
                                      "Error writing", "Error reading", "Insert diskette", "Terminate batch"};
  auto check = [](const DosScreen& screen) -> std::string {
    for (const char* word : words) {
      const int row = screen.FindRow(word);
      if (row >= 0) return screen.Row(row);
    }
    return {};
  };
  // Snapshots are searched before the final screen, so a prompt that was later cleared still
  // counts. The whole row is returned, and an empty string means no prompt.
  for (const DosScreen& snapshot : result.Snapshots)
    if (std::string shown = check(snapshot); !shown.empty()) return shown;
  return check(result.Screen);
}

std::string StopRow(const std::string& message) {
  // Columns count from 1: a message at column 31 gets 30 spaces before it.
  return std::string(e2e::MessageColumn(message) - 1, ' ') + message;
}

}  // namespace freedos
