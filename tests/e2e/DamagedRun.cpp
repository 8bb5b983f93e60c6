/*
 * Runs a damaged installer on a prepared DOS drive and reduces the outcome to one phrase that a
 * test table can compare with AnswerName's text. RunDamaged sets up the drive, runs the program
 * and hands the result to Gave, which tries three known answers before it describes what happened
 * instead.
 */
#include "tests/e2e/DamagedRun.h"

namespace e2e {

const char* AnswerName(Answer a) {
  switch (a) {
    case Answer::StartUpCheck:
      return "the start-up check's line";
    case Answer::FileCheck:
      return "the file check's message";
    case Answer::DosRefuses:
      return "DOS refusing to run it";
    case Answer::Anything:
      return "anything";
  }
  return "?";
}

std::string Gave(const RunResult& r) {
  // The message has 49 characters, so it starts in column 38 - 24 = 14, behind 13 blanks.
  // HitAnyKey shares this indent instead of having its own.
  const std::string bottom = std::string(MessageColumn(Damaged) - 1, ' ');
  if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 1 && r.Snapshots.empty() &&
      RowWith(r.Screen, Damaged) == Damaged)
    return AnswerName(Answer::StartUpCheck);
  if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 0 && r.Snapshots.size() == 1 &&
      Row(r.Snapshots[0], 24) == bottom + Damaged && Row(r.Snapshots[0], 25) == bottom + HitAnyKey &&
      NonBlankRows(r.Snapshots[0], 1, 23).empty())
    return AnswerName(Answer::FileCheck);
  if (r.Outcome == RunOutcome::ExecFailed) return AnswerName(Answer::DosRefuses);
  std::string gave = OutcomeName(r.Outcome);
  if (r.Outcome == RunOutcome::Exited) gave += " with exit code " + std::to_string(r.ExitCode());
  const std::vector<std::string> rows = NonBlankRows(r.Snapshots.empty() ? r.Screen : r.Snapshots[0]);
  if (!rows.empty()) gave += ", showing \"" + rows[0] + "\"";
  return gave;
}

Ran RunDamaged(DosRun& run, const std::string& file, bool fromElsewhere, int timeLimit) {
  run.HardDisk('C');
  run.Write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
  if (fromElsewhere) {
    // The intact file is the one started; 'file' lies under the same name in the current
    // directory.
    run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
    run.Write('C', "WORK\\KELSW.EXE", file);
    run.StartIn('C', "\\WORK");
    run.Program("C:\\DOWNLOAD\\KELSW.EXE");
  } else {
    run.Write('C', "DOWNLOAD\\KELSW.EXE", file);
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
  run.Type("{Enter}");
  run.Timeout(timeLimit);
  // Taken after the last setup write, or the setup itself would count as a change.
  const std::vector<std::string> before = Tree(run.Folder('C'));
  const RunResult& result = run.Run();
  return {Gave(result), Tree(run.Folder('C')) == before, result.Describe()};
}

}  // namespace e2e
