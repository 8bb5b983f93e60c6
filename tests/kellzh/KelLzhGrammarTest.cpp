// kellzh's command line in both grammars: the command with its options apart, and the
// command letter with option letters run together (with or without '-'), each line with
// what it does; a wrong command gets one line naming the closest right one.

#include <gtest/gtest.h>

#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;

// Runs kellzh through a shell and judges it by exit status, printed text and the files left
// behind. The first test walks a table in which each row gets its own folder and a newly written
// archive, so rows can be added or reordered freely. The second test runs pipelines that share one
// folder, and looks at the files they leave only after its loop. Expected text is matched as a
// substring, so a row pins down just the words it quotes.
TEST(KelLzhGrammar, EachCommandLineDoesWhatItSays) {
  struct Case {
    const char* Line;  // run in a fresh folder holding a.lzh (and an old numbers.txt when Existing)
    int Status;
    std::vector<const char*> Files;  // files there afterwards, with their contents checked
    const char* Output;              // found in what it prints ("" for nothing at all)
    // Rows are filled by position, so a row that needs Absent has to spell out Existing first,
    // even when it is false.
    bool Existing = false;
    std::vector<const char*> Absent = {};
  } cases[] = {
      {"x a.lzh", 0, {"numbers.txt", "sub/inner.txt"}, "sub/inner.txt extracted"},
      {"-x a.lzh", 0, {"numbers.txt", "sub/inner.txt"}, "numbers.txt extracted"},
      {"xq a.lzh", 0, {"numbers.txt", "sub/inner.txt"}, ""},
      {"-xq a.lzh", 0, {"numbers.txt", "sub/inner.txt"}, ""},
      {"xw=out a.lzh", 0, {"out/numbers.txt", "out/sub/inner.txt"}, "extracted"},
      {"x -C new/deeper a.lzh", 0, {"new/deeper/numbers.txt", "new/deeper/sub/inner.txt"}, "extracted"},
      {"e a.lzh", 0, {"numbers.txt", "inner.txt"}, "\ninner.txt extracted\n", false, {"sub"}},
      {"xi a.lzh", 0, {"numbers.txt", "inner.txt"}, "\ninner.txt extracted\n", false, {"sub"}},
      {"x -i a.lzh sub/inner.txt", 0, {"inner.txt"}, "extracted", false, {"sub", "numbers.txt"}},
      {"xn a.lzh", 0, {}, "sub/inner.txt would be extracted", false, {"numbers.txt", "sub"}},
      {"xf a.lzh", 0, {"numbers.txt"}, "extracted", true},
      {"x -f a.lzh", 0, {"numbers.txt"}, "extracted", true},
      {"xfq a.lzh", 0, {"numbers.txt"}, "", true},
      {"x a.lzh", 1, {}, "exists: kept", true},  // no terminal to ask
      {"l a.lzh", 0, {}, "Total 3 files"},
      {"-l a.lzh", 0, {}, "sub/"},
      {"lv a.lzh", 0, {}, "-lhd-"},
      {"v a.lzh", 0, {}, "METHOD"},
      {"t a.lzh", 0, {}, "sub/inner.txt ok"},
      {"tq a.lzh", 0, {}, ""},
      {"-t a.lzh", 0, {}, "numbers.txt ok"},
      {"p a.lzh sub/inner.txt", 0, {}, "inner\n"},
      {"-p a.lzh SUB/INNER.TXT", 0, {}, "inner\n"},
      {"xz a.lzh", 2, {}, "closest is x (extract)", false, {"numbers.txt"}},
      {"list a.lzh", 2, {}, "closest is l (list)"},
      {"extract a.lzh", 2, {}, "closest is x (extract)"},
      {"tset a.lzh", 2, {}, "closest is t (test)"},
      {"lf a.lzh", 2, {}, "closest is l (list)"},
      {"xw= a.lzh", 2, {}, "closest is x (extract)"},
      {"l -f a.lzh", 2, {}, "-f belongs to x and c"},
      {"xw=out -C other a.lzh", 2, {}, "two folders to extract into", false, {"out", "other", "numbers.txt"}},
      {"x -C out -C other a.lzh", 2, {}, "two folders to extract into", false, {"out", "other", "numbers.txt"}},
      // Commands other archivers have: named as missing, with what to do instead.
      {"d a.lzh numbers.txt", 2, {}, "kellzh has no d (delete members): extract the archive with x"},
      {"-d a.lzh numbers.txt", 2, {}, "kellzh has no d (delete members)"},
      {"delete a.lzh numbers.txt", 2, {}, "kellzh has no d (delete members)"},
      {"u a.lzh numbers.txt", 2, {}, "kellzh has no u (update): a adds the files and replaces members"},
      {"m a.lzh numbers.txt", 2, {}, "kellzh has no m (move into the archive): a adds the files"},
      {"f a.lzh numbers.txt", 2, {}, "kellzh has no f (freshen): a replaces members of the same name"},
      {"fq a.lzh numbers.txt", 2, {}, "kellzh has no f (freshen)"},
  };
  // Built once and written anew for each row, so no row sees an archive another row has touched.
  const auto archive = FolderArchive();
  for (const Case& c : cases) {
    lzhtest::TempDir dir;
    lzhtest::WriteBytes(dir.Path / "a.lzh", archive);
    // The old text differs from what the archive holds, so the rows with f prove that the file was
    // really replaced.
    if (c.Existing) Put(dir.Path / "numbers.txt", "old\n");
    // The cd makes relative names such as out or new/deeper land in the row's folder. Input from
    // /dev/null leaves kellzh nobody to ask about an existing file, so the row answers "exists:
    // kept" instead of waiting.
    auto r = lzhtest::Run("cd " + dir.Path.string() + " && " + Kellzh + " " + c.Line + " </dev/null");
    EXPECT_EQ(r.Status, c.Status) << c.Line << "\n" << r.Output;
    // An empty string is found in any output, so silence needs an exact comparison of its own.
    if (std::string(c.Output).empty()) {
      EXPECT_EQ(r.Output, "") << c.Line;
    } else {
      EXPECT_NE(r.Output.find(c.Output), std::string::npos) << c.Line << "\n" << r.Output;
    }
    // Only rows expecting a "closest" hint are held to a single line; the "kellzh has no d" rows
    // are not counted here.
    if (std::string(c.Output).find("closest") != std::string::npos) {
      EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << c.Line << "\n" << r.Output;
    }
    for (const char* file : c.Files) {
      const fs::path path = dir.Path / file;
      // The wanted content depends on the last part of the path alone: out/numbers.txt wants
      // Numbers(), and any other file name wants "inner\n". A member with different content would
      // need another branch here.
      const std::string want = path.filename() == "numbers.txt" ? Numbers() : "inner\n";
      EXPECT_EQ(Text(path), want) << c.Line << ": " << file;
    }
    // Names here may be folders too: for "xw=out -C other" neither folder may exist, so the line
    // must be refused before anything is created.
    for (const char* absent : c.Absent) EXPECT_FALSE(fs::exists(dir.Path / absent)) << c.Line << ": " << absent;
    // Two rows share the line "x a.lzh", so Existing tells them apart. The kept file can't go in
    // Files, which would expect the archive's content rather than the old one.
    if (std::string(c.Line) == "x a.lzh" && c.Existing) {
      EXPECT_EQ(Text(dir.Path / "numbers.txt"), "old\n");
    }
  }
}

TEST(KelLzhGrammar, DashIsStandardInputAndOutput) {
  lzhtest::TempDir dir;
  // A pipe binds tighter than &&, so both sides of each pipeline run after the cd, in the test's
  // folder.
  const std::string cd = "cd " + dir.Path.string() + " && ";
  lzhtest::WriteBytes(dir.Path / "a.lzh", FolderArchive());
  Put(dir.Path / "f.txt", "from c\n");
  const struct {
    const char* Line;
    const char* Output;
  } cases[] = {
      {"cat a.lzh | " KELLZH_PATH " l -", "Total 3 files"},
      {"cat a.lzh | " KELLZH_PATH " t -", "sub/inner.txt ok"},
      {"cat a.lzh | " KELLZH_PATH " p - sub/inner.txt", "inner\n"},
      {KELLZH_PATH " p - sub/inner.txt < a.lzh", "inner\n"},
      {"cat a.lzh | " KELLZH_PATH " xw=piped -", "sub/inner.txt extracted"},
      {KELLZH_PATH " c - f.txt | " KELLZH_PATH " p - F.TXT", "from c\n"},
  };
  for (const auto& c : cases) {
    auto r = lzhtest::Run(cd + c.Line);
    // Without pipefail the shell reports only the last command's status, so a failing "c -" would
    // show up through the missing text instead.
    EXPECT_EQ(r.Status, 0) << c.Line << "\n" << r.Output;
    EXPECT_NE(r.Output.find(c.Output), std::string::npos) << c.Line << "\n" << r.Output;
  }
  EXPECT_EQ(Text(dir.Path / "piped/sub/inner.txt"), "inner\n");
  // Taking "-" as a plain name in "c - f.txt" would have left a file called "-" here.
  EXPECT_FALSE(fs::exists(dir.Path / "-"));
}
