#pragma once
// Small programs over the portable platform services. Each one is built into its own DOS
// program (Main.cpp) and runs as it is on the simulated PC; ParityTest.cpp compares the two.
// Each starts with PlatformStart() and ends with EndProgram().

void ConsoleScenario();    // CONSOLE.EXE: writes, attributes, wrap, scroll, lines, cursor
void LineInputScenario();  // LINEIN.EXE: the line editor's keys
void BreakScenario();      // BREAK.EXE: Ctrl-Break at a key read, the break cleanup
void BreakPeekScenario();  // PEEKBRK.EXE: Ctrl-Break seen by a key peek
void FilesScenario();      // FILES.EXE: files, directories, file modes, stamps
void NamesScenario();      // NAMES.EXE: find first, name expansion, free space
void DiskFullScenario();   // DISKFULL.EXE: a full disk on D:
void ExecScenario();       // EXEC.EXE: runs CHILD.EXE
void ChildScenario();      // CHILD.EXE: shows its tail; "<code> [scroll|break]"
