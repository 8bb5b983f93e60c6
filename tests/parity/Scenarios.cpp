/*
 * Runs the platform layer's screen, keyboard, file, directory and process calls and writes what
 * each gives as text, so that comparing two screens also compares results. A scenario sets up the
 * screen with Start, prints its results through the Say helpers and leaves through EndProgram,
 * whose code must match the parity test's table; the two break scenarios are expected to end
 * earlier, at a Break. ChildScenario is the program that ExecScenario starts, and it leaves the
 * parent's screen as it finds it. Pending file results must be taken by SayIo before anything is
 * printed. Buffer holds the bytes written and Back the bytes read, for Same to compare.
 */
#include "tests/parity/Scenarios.h"

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Process.h"

namespace {

// Digits come out lowest first, so they are stored and then written backwards: 305 is stored as 5,
// 0, 3. The do loop runs once even for 0, which therefore prints as "0". Ten digits are the most a
// 32-bit value needs.
void Number(int32_t value) {
  char digits[12];
  uint8_t n = 0;
  uint32_t rest = value < 0 ? uint32_t(-value) : uint32_t(value);
  do {
    digits[n++] = char('0' + rest % 10);
    rest /= 10;
  } while (rest);
  if (value < 0) WriteChar('-');
  while (n) WriteChar(digits[--n]);
}

// Writes the lowest 'digits' hex digits, highest first, and drops the bits above them: 4 digits
// shift by 12, 8, 4 and 0, and Hex(0x6C, 2) gives "6C".
void Hex(uint16_t value, uint8_t digits = 4) {
  for (int shift = digits * 4 - 4; shift >= 0; shift -= 4) WriteChar("0123456789ABCDEF"[(value >> shift) & 15]);
}

// The result reads "label=value " on the screen. The parity test searches for some of these texts,
// such as "closed=0", so a changed label must be changed there too.
void Say(const char* label, int32_t value) {
  WriteString(label);
  WriteChar('=');
  Number(value);
  WriteChar(' ');
}

// The pending I/O result, taken before anything is written (writes wait while it is set).
void SayIo(const char* label) { Say(label, TakeIoResult()); }

// This status is separate from the pending I/O result, and reading it must not clear it:
// ExecScenario prints it and then tests it again.
void SayStatus(const char* label) { Say(label, DosErrorStatus()); }

void Start(uint8_t attribute, const char* title) {
  PlatformStart();
  SetTextMode();
  SetTextAttribute(attribute);
  ClearScreen();
  WriteLine(title);
}

// The brackets make leading and trailing blanks visible, and the length follows: an empty line
// shows as "[] 0".
template <uint8_t N>
void Show(const Text<N>& line) {
  WriteChar('[');
  WriteText(line);
  WriteString("] ");
  Number(line.Length);
  WriteLineEnd();
}

// A key wait between pages, so that a snapshot shows each.
void NextPage() { (void)ReadKey(); }

uint8_t Buffer[4096];
// The largest single read is the 512 bytes in DiskFullScenario; a larger one needs a larger array.
uint8_t Back[512];

bool Same(const uint8_t* a, const uint8_t* b, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// At file scope because DropTemp, the break cleanup, takes no arguments and has to reach the file.
FileVar Temp;

// Its "cleanup=" on the final screen shows that the cleanup ran, and the file comparison shows
// whether TEMP.TMP is gone.
void DropTemp() {
  EraseFile(Temp);
  SayIo("cleanup");
}

}  // namespace

void ConsoleScenario() {
  Start(0x1F, "console");
  WriteString("white on blue");
  SetTextAttribute(0x4E);
  WriteString(" yellow on red");
  SetTextAttribute(0x8A);
  WriteLine(" blinking green");
  SetTextAttribute(0x07);
  WriteString("abcdef\rXY");  // XYcdef
  WriteString("\n\nlf");      // two rows down, same column
  WriteLineEnd();
  WriteString("\bback\b\bCK bell\a!");  // backspace at column 1 stays; the bell takes no cell
  WriteLineEnd();
  SetTextAttribute(0x70);
  // An int counter, since an 8-bit one would never reach 256. Bell, backspace, line feed and
  // carriage return are left out because they act on the cursor or speaker; the other 252
  // characters fill three rows of 80 and 12 cells of a fourth.
  for (int c = 0; c < 256; ++c)
    if (c != 7 && c != 8 && c != 10 && c != 13) WriteChar(char(c));
  WriteLineEnd();
  SetTextAttribute(0x2F);
  GoTo(75, 12);
  WriteString("wrap-around");
  // Columns run from 1 to 80 and rows from 1 to 25, so each of these five positions is off the
  // screen. The cursor printed next tells where they leave it.
  GoTo(0, 5);
  GoTo(81, 1);
  GoTo(1, 26);
  GoTo(0, 0);
  GoTo(255, 255);
  SetTextAttribute(0x07);
  Say(" col", CursorColumn());
  Say("row", CursorRow());
  // One character in the last column: the cursor read after it tells whether the wrap comes at
  // once or only with the next character.
  GoTo(80, 15);
  WriteChar('!');
  Say("col", CursorColumn());
  Say("row", CursorRow());
  NextPage();

  // DeleteLine and InsertLine each get an attribute of their own, so the compared attributes tell
  // which one fills a new row.
  SetTextAttribute(0x5E);
  GoTo(1, 3);
  DeleteLine();
  SetTextAttribute(0x3B);
  GoTo(10, 5);
  InsertLine();
  WriteString("inserted");
  SetTextAttribute(0x6F);
  // Only columns 76 to 80 are left for 11 characters, so the text runs past the end of the bottom
  // row; the line feed after it then starts from the bottom as well.
  GoTo(76, 25);
  WriteString("bottom line");
  WriteString("\nend");
  Say(" col", CursorColumn());
  Say("row", CursorRow());
  // Through DOS: teletype, which keeps each cell's attribute and expands tabs.
  GoTo(1, 25);
  WriteStandardOutput("std\tout\r\n");
  WriteStandardOutput("tty");
  Say(" col", CursorColumn());
  Say("row", CursorRow());
  NextPage();

  SetTextAttribute(0x17);
  ClearScreen();
  GoTo(40, 12);
  WriteString("cleared");
  // The cursor is read before Say writes its label, so the column is 40 + 7 = 47, the "col=47" the
  // test looks for.
  Say(" col", CursorColumn());
  Say("row", CursorRow());
  EndProgram(3);
}

// The reads pair up in order with the key bursts in the test's table: "ab" serves the two single
// keys, and each later burst serves one ReadLine. A prompt added, removed or moved here needs the
// same change there.
void LineInputScenario() {
  Start(0x1F, "line input");
  SetTextAttribute(0x1E);
  Say("waiting", KeyWaiting());  // nothing typed before the first read
  WriteChar(ReadKey());
  Say(" waiting", KeyWaiting());
  WriteChar(ReadKey());
  Say(" waiting", KeyWaiting());
  WriteLineEnd();
  Text<126> line;
  const char* prompts[] = {"edit>", "undo>", "recall>", "ignored>", "long>", "recall long>"};
  for (const char* prompt : prompts) {
    WriteString(prompt);
    ReadLine(line);
    Show(line);
  }
  // The burst for this prompt has 16 letters before Enter, more than the 10 this line holds.
  Text<10> shorter;
  WriteString("ten>");
  ReadLine(shorter);
  Show(shorter);
  WriteString("recall all>");
  ReadLine(line);
  Show(line);
  // The prompt takes 5 columns, so of the 85 letters typed 75 fit on the row and 10 go on to the
  // next. Six backspaces and a '!' leave 80 characters, 5 of them on the second row.
  WriteString("wrap>");
  ReadLine(line);
  Show(line);
  WriteString("empty>");
  ReadLine(line);
  Show(line);
  EndProgram(4);
}

// The cleanup is registered once the file exists and is closed. Break then arrives in the middle
// of the ReadLine, and the test expects exit code 255; "not reached" or code 1 would mean that the
// read returned.
void BreakScenario() {
  Start(0x1E, "break");
  AssignFile(Temp, FileName("TEMP.TMP"));
  CreateFile(Temp, 1);
  WriteBlock(Temp, "partial", 7, nullptr);
  CloseFile(Temp);
  SayIo("temp");
  SetBreakCleanup(DropTemp);
  WriteString("name? ");
  Text<40> line;
  ReadLine(line);
  WriteLine("not reached");
  EndProgram(1);
}

// The first ReadKey takes the 'a' of "a{Break}b", so the Break is next in line when KeyWaiting
// looks. The texts after it show on the compared screen how far the program got.
void BreakPeekScenario() {
  Start(0x1E, "break at a peek");
  WriteString("key? ");
  WriteChar(ReadKey());
  WriteString(KeyWaiting() ? " waiting" : " none");
  WriteString(" more");
  (void)ReadKey();
  WriteLine("not reached");
  EndProgram(2);
}

void FilesScenario() {
  Start(0x1F, "files");
  FileVar f;
  AssignFile(f, FileName("DATA.BIN"));
  CreateFile(f, 1);
  SayIo("create");
  // Neighbouring bytes differ and the pattern repeats only after 256, so data from a slightly
  // wrong offset shows up: byte 100 is 701 mod 256 = 189.
  for (uint16_t i = 0; i < 300; ++i) Buffer[i] = uint8_t(i * 7 + 1);
  uint16_t moved = 0xEEEE;
  WriteBlock(f, Buffer, 300, nullptr);
  SayIo("write");
  SeekFile(f, 100);
  ReadBlock(f, Back, 50, nullptr);
  SayIo("read");
  Say("same", Same(Buffer + 100, Back, 50));
  // Only 10 of the 20 bytes asked for exist. Here the count tells so; the same read below passes
  // no count, which leaves the I/O result alone to show the shortage.
  SeekFile(f, 290);
  ReadBlock(f, Back, 20, &moved);
  SayIo("short");
  Say("moved", moved);
  Say("same", Same(Buffer + 290, Back, 10));
  WriteLineEnd();
  SeekFile(f, 290);
  ReadBlock(f, Back, 20, nullptr);
  SayIo("short");
  SeekFile(f, 100);
  // A plain DOS write of zero bytes cuts the file at the current position, here 100. The 16-byte
  // records read further down need all 300 bytes to be there still.
  WriteBlock(f, Buffer, 0, &moved);  // no records: the file keeps its length
  SayIo("none");
  Say("moved", moved);
  SeekFile(f, 5000);
  ReadBlock(f, Back, 1, &moved);
  SayIo("past end");
  Say("moved", moved);
  CloseFile(f);
  SayIo("close");
  WriteLineEnd();
  CloseFile(f);
  SayIo("closed");
  ReadBlock(f, Back, 1, nullptr);
  SayIo("read");
  Say("stamp", int32_t(GetFileStamp(f)));
  SayStatus("status");
  FileVar never{};
  OpenFile(never, 1);
  SayIo("unassigned");
  WriteLineEnd();

  // Records of 16 bytes: 300 bytes are 18 whole ones and 12 bytes.
  OpenFile(f, 16);
  SayIo("open");
  ReadBlock(f, Back, 5, &moved);
  Say("moved", moved);
  // Seeks count in records too: record 18 starts at byte 18 * 16 = 288, with 12 bytes left, so no
  // whole record can be read.
  SeekFile(f, 18);
  ReadBlock(f, Back, 2, &moved);
  Say("moved", moved);
  Say("same", Same(Buffer + 288, Back, 12));
  // DOSBox stamps with the host's clock: only whether there is a stamp can be compared.
  // Setting a stamp cannot be compared at all (DOSBox ignores 5701h).
  Say("stamped", GetFileStamp(f) != 0);
  SayStatus("status");
  CloseFile(f);
  WriteLineEnd();

  SetFileMode(FileModeReadOnly);
  OpenFile(f, 1);
  SayIo("open ro");
  ReadBlock(f, Back, 4, nullptr);
  SayIo("read");
  WriteBlock(f, Buffer, 4, nullptr);
  SayIo("write");
  CloseFile(f);
  // The mode belongs to no single file, so it is put back before the opens that follow.
  SetFileMode(FileModeReadWrite);
  FileVar g;
  AssignFile(g, FileName("NONE.BIN"));
  OpenFile(g, 1);
  SayIo("missing");
  AssignFile(g, FileName("NODIR\\X.BIN"));
  OpenFile(g, 1);
  SayIo("no dir");
  CreateFile(g, 1);
  SayIo("create");
  WriteLineEnd();

  // Finds INPUT.TXT in spite of the lower case. The test gives it 18 bytes, far fewer than the 100
  // asked for.
  AssignFile(g, FileName("input.txt"));
  OpenFile(g, 1);
  ReadBlock(g, Back, 100, &moved);
  SayIo("input");
  Say("bytes", moved);
  WriteChars(reinterpret_cast<const char*>(Back), moved);
  WriteLineEnd();
  CloseFile(g);
  AssignFile(g, FileName("OLD.TXT"));
  CreateFile(g, 1);  // truncates
  WriteBlock(g, "new", 3, nullptr);
  CloseFile(g);
  SayIo("rewrite");
  AssignFile(g, FileName("GONE.TXT"));
  EraseFile(g);
  SayIo("erase");
  EraseFile(g);
  SayIo("again");
  AssignFile(g, FileName("DATA.BIN"));
  OpenFile(g, 1);
  EraseFile(never);
  SayIo("unassigned");
  CloseFile(g);
  WriteLineEnd();
  NextPage();

  MakeDir(FileName("NEWDIR"));
  SayIo("md");
  MakeDir(FileName("NEWDIR"));
  SayIo("again");
  MakeDir(FileName("NODIR\\SUB"));
  SayIo("no parent");
  AssignFile(g, FileName("NEWDIR"));
  OpenFile(g, 1);
  SayIo("open dir");
  WriteLineEnd();
  ChangeDir(FileName("NEWDIR"));
  SayIo("cd");
  // No file "x" is needed: expanding a bare name is a way to print the current directory, used
  // after the changes below as well.
  WriteLine(ExpandName(FileName("x")));
  AssignFile(g, FileName("inner.txt"));
  CreateFile(g, 1);
  WriteBlock(g, "inside", 6, nullptr);
  CloseFile(g);
  SayIo("inner");
  ChangeDir(FileName("MISSING"));
  SayIo("cd missing");
  ChangeDir(FileName(".."));
  SayIo("cd ..");
  WriteLine(ExpandName(FileName("y")));
  ChangeDir(FileName("G:"));
  SayIo("cd G:");
  WriteLine(ExpandName(FileName("y")));
  ChangeDir(FileName("D:\\DSUB"));
  SayIo("cd D:\\DSUB");
  WriteLine(ExpandName(FileName("z")));
  ChangeDir(FileName("C:\\NEWDIR\\"));
  SayIo("cd C:\\NEWDIR\\");
  ChangeDir(FileName("C:"));
  SayIo("cd C:");
  // Each drive has its own current directory, and a name with a drive but no backslash starts from
  // it. D: was left in DSUB, so D:LOG.TXT below lands there.
  WriteLine(ExpandName(FileName("D:z")));
  // Back to the root, since the bare names that follow belong there: INPUT.TXT lies in it, and the
  // test looks for C:\LONGFILE.TEX.
  ChangeDir(FileName("C:\\"));
  AssignFile(g, FileName("D:LOG.TXT"));
  CreateFile(g, 1);
  WriteBlock(g, "on d", 4, nullptr);
  CloseFile(g);
  SayIo("d:log");
  NextPage();

  // Names are cut to 8.3; a gap left by a seek past the end reads as zeros.
  AssignFile(g, FileName("LONGFILENAME.TEXT"));
  CreateFile(g, 1);
  WriteBlock(g, "long", 4, nullptr);
  SeekFile(g, 10);
  WriteBlock(g, "end", 3, nullptr);
  CloseFile(g);
  SayIo("long");
  AssignFile(g, FileName("LONGFILE.TEX"));
  OpenFile(g, 1);
  ReadBlock(g, Back, 20, &moved);
  SayIo("short name");
  Say("moved", moved);
  // Printed without blanks and on one row, because the test searches each row for the whole
  // string: 4 bytes of "long", 6 of gap, 3 of "end".
  for (uint16_t i = 0; i < moved; ++i) Hex(Back[i], 2);
  CloseFile(g);
  WriteLineEnd();
  // Each program holds at most 15 files of its own.
  FileVar many[17];
  uint16_t opened = 0, failure = 0;
  // The same file is opened again and again, each open using up a handle. Every result is taken
  // inside the loop, and only the first failure code is kept.
  for (FileVar& file : many) {
    AssignFile(file, FileName("INPUT.TXT"));
    OpenFile(file, 1);
    const uint16_t code = TakeIoResult();
    if (code == 0)
      ++opened;
    else if (failure == 0)
      failure = code;
  }
  Say("opened", opened);
  Say("then", failure);
  // Only open files are closed, since closing one that failed to open could leave an error for the
  // "closed" report.
  for (FileVar& file : many)
    if (file.State == FileState::Open) CloseFile(file);
  SayIo("closed");
  EndProgram(5);
}

void NamesScenario() {
  Start(0x1F, "names");
  struct Find {
    const char* Name;
    uint8_t Mask;
  };
  // SUB comes with three masks because DOS finds a directory only if the mask has the directory
  // bit, 10h.
  static const Find finds[] = {
      {"DATA.TXT", 0x3F}, {"data.txt", 0},          {"SUB", 0x3F},        {"SUB", 0x10},
      {"SUB", 0},         {"NONE.TXT", 0x3F},       {"*.TXT", 0},         {"*.XYZ", 0x3F},
      {"SUB\\*.*", 0},    {"SUB\\NONE", 0x3F},      {"NODIR\\*.*", 0x3F}, {"G:\\*.*", 0x3F},
      {"D:\\*.*", 0},     {"SUB\\INNER.TXT", 0x3F}, {"SUB\\.", 0x10},     {"SUB\\.", 0},
      {"SUB\\*", 0},
  };
  for (const Find& find : finds) {
    FindFirst(FileName(find.Name), find.Mask);
    WriteString(find.Name);
    WriteChar('/');
    Hex(find.Mask);
    WriteChar(' ');
    // Read only after the name and mask are on the screen, so screen writes must leave the status
    // alone.
    SayStatus("");
    // The longest entry takes about 22 columns, so one that starts at column 50 still ends on its
    // row.
    if (CursorColumn() > 50) WriteLineEnd();
  }
  WriteLineEnd();
  NextPage();
  static const char* const names[] = {"hello",
                                      "sub\\a.txt",
                                      "..\\x",
                                      "C:\\A\\..\\..\\B",
                                      ".\\x",
                                      "c:\\Sub\\..\\Foo.Txt",
                                      "D:file",
                                      "d:",
                                      "D:\\DSUB\\..\\.\\q",
                                      "G:x",
                                      "C:",
                                      "\\",
                                      "sub\\",
                                      "a\\.\\b\\.."};
  for (const char* name : names) {
    WriteString(name);
    WriteString(" -> ");
    WriteLine(ExpandName(FileName(name)));
  }
  // D: first, then C:, so that C: ends up as the current drive while both drives stand below their
  // roots.
  ChangeDir(FileName("D:\\DSUB"));
  ChangeDir(FileName("C:\\SUB"));
  SayIo("cd");
  WriteLine(ExpandName(FileName("D:file")));
  WriteLine(ExpandName(FileName("..\\up")));
  WriteLine(ExpandName(FileName("file")));
  // Drive 0 is the current one, here C:, so the first two figures should agree.
  Say("free", DiskFree(0));
  Say("C:", DiskFree(3));
  Say("D:", DiskFree(4));
  Say("G:", DiskFree(7));
  WriteLineEnd();
  WriteLine(ProgramPath());
  EndProgram(6);
}

void DiskFullScenario() {
  Start(0x1F, "disk full");
  Say("free", DiskFree(4));
  FileVar f;
  AssignFile(f, FileName("D:\\BIG.DAT"));
  CreateFile(f, 1);
  SayIo("create");
  // Mixing in the high byte makes each 256-byte stretch differ: byte 0 is 0, byte 256 is 1. A
  // wrong sector read back would not pass as the right one.
  for (uint16_t i = 0; i < sizeof Buffer; ++i) Buffer[i] = uint8_t(i ^ (i >> 8));
  WriteBlock(f, Buffer, 1000, nullptr);
  SayIo("write");
  // The test leaves 2048 bytes free, so after the first 1000 only 1048 of these 2000 have room.
  WriteBlock(f, Buffer + 1000, 2000, nullptr);  // only so much fits
  SayIo("write");
  CloseFile(f);
  SayIo("close");
  Say("free", DiskFree(4));
  WriteLineEnd();
  // A directory entry still fits.
  FileVar e;
  AssignFile(e, FileName("D:\\EMPTY.DAT"));
  CreateFile(e, 1);
  CloseFile(e);
  SayIo("create full");
  WriteLineEnd();
  uint16_t moved = 0;
  OpenFile(f, 1);
  ReadBlock(f, Back, 512, &moved);
  Say("moved", moved);
  Say("same", Same(Buffer, Back, 512));
  CloseFile(f);
  EraseFile(f);
  SayIo("erase");
  Say("free", DiskFree(4));
  WriteLineEnd();
  AssignFile(f, FileName("D:SMALL.DAT"));
  CreateFile(f, 1);
  WriteBlock(f, Buffer, 600, &moved);
  SayIo("small");
  Say("moved", moved);
  CloseFile(f);
  Say("free", DiskFree(4));
  EndProgram(8);
}

void ExecScenario() {
  Start(0x1E, "exec");
  WriteLine(ProgramPath());
  struct Run {
    const char* Name;
    const char* Tail;
    bool AtBottom;
  };
  // The tails steer ChildScenario: a number for its exit code, then a word whose first letter
  // picks what it does. The last tail is exactly 126 characters, all that Text<126> holds.
  static const Run runs[] = {
      {"CHILD.EXE", " 42 alpha  beta", false},
      {"SUB\\..\\child.exe", " 7", false},
      {"NOPE.EXE", "", false},
      {"CHILD", "", false},
      {"C:\\CHILD.EXE", " 0 scroll", true},
      {"CHILD.EXE", " 5 break", false},
      {"CHILD.EXE",
       " 126 characters: 0123456789012345678901234567890123456789012345678901234567890123456789"
       "012345678901234567890123456789012345678",
       false},
  };
  for (const Run& run : runs) {
    if (run.AtBottom) {
      NextPage();
      SetTextAttribute(0x2A);
      GoTo(1, 25);
      WriteString("bottom ");
    }
    Execute(FileName(run.Name), Text<126>(run.Tail));
    // The child sets an attribute of its own and the bottom case sets another, so the parent's is
    // restored before it prints.
    SetTextAttribute(0x1E);
    SayStatus(run.Name);
    // After a failed start there is no child whose code could be read, and DOS versions answer
    // such a read differently.
    if (DosErrorStatus() == 0) {
      WriteString("exit=");
      Hex(ChildExitCode());  // read once: MS-DOS hands it out only once
    }
    WriteLineEnd();
  }
  // Shows that the parent still reads keys after the child's Break: the test expects "[ok] 2",
  // with nothing left over from the broken burst.
  WriteString("next? ");
  Text<20> line;
  ReadLine(line);
  Show(line);
  EndProgram(9);
}

void ChildScenario() {
  PlatformStart();
  // The tail as DOS put it into the prefix.
  const uint16_t prefix = MachinePrefixSegment();
  char tail[128];
  // DOS keeps the tail's length at 80h of the prefix and its text from 81h. At most 127 characters
  // are copied, which leaves the last of the 128 bytes for the closing zero.
  const uint8_t length = MachineFarByte(prefix, 0x80);
  for (uint8_t i = 0; i < length && i < 127; ++i) tail[i] = char(MachineFarByte(prefix, uint16_t(0x81 + i)));
  tail[length < 127 ? length : 127] = 0;
  WriteStandardOutput("child [");
  WriteStandardOutput(tail);
  WriteStandardOutput("]\r\n");
  SetTextAttribute(0x4F);
  WriteString("from ");
  WriteLine(ProgramPath());

  // For " 42 alpha  beta" the code becomes 4, then 4 * 10 + 2 = 42, and 'a' matches neither branch
  // below. The closing zero is neither blank nor digit, so these loops stop at the end of the
  // tail.
  uint8_t at = 0, code = 0;
  while (tail[at] == ' ') ++at;
  while (tail[at] >= '0' && tail[at] <= '9') code = uint8_t(code * 10 + (tail[at++] - '0'));
  while (tail[at] == ' ') ++at;
  if (tail[at] == 's') {
    // Teletype at the bottom row: a scroll per line, a wrap at column 80, a backspace at
    // column 1 that stays, a bell that takes no cell.
    for (int i = 0; i < 2; ++i) WriteStandardOutput("scrolled\r\n");
    WriteStandardOutput("\b<bs bell\a! a line longer than the screen is wide, so that it goes on in the next");
    WriteStandardOutput(" row\r\n");
  } else if (tail[at] == 'b') {
    WriteString("line? ");
    Text<20> line;
    ReadLine(line);
    WriteLine("not reached");
  }
  EndProgram(code);
}
