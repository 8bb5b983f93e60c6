#pragma once
// The text screen and the keyboard. Columns and rows count from 1 on the 80 by 25 screen.
// Every write, clear, line insert and line delete uses the current text attribute. While
// a file operation's failure is pending (see Files.h), writes do nothing and a line read
// returns an empty line at once.
//
// Ctrl-Break only raises a flag; the next write or key read acts on it: the keys waiting
// are thrown away, "^C" and a line end are written and the program ends with exit code 255.

#include "platform/Text.h"

constexpr uint8_t ScreenColumns = 80;
constexpr uint8_t ScreenRows = 25;
constexpr uint8_t LineInputMax = 126;

void SetTextMode();  // 80x25 colour, screen cleared
void SetTextAttribute(uint8_t attribute);
uint8_t TextAttribute();
void ClearScreen();
void GoTo(uint8_t column, uint8_t row);  // off the screen: ignored
uint8_t CursorColumn();
uint8_t CursorRow();
void DeleteLine();
void InsertLine();

void WriteChars(const char* chars, uint16_t count);
void WriteString(const char* chars);
void WriteChar(char c);
void WriteLineEnd();
void WriteLine(const char* chars);
template <uint8_t N>
void WriteText(const Text<N>& text) {
  WriteChars(text.Chars, text.Length);
}
template <uint8_t N>
void WriteLine(const Text<N>& text) {
  WriteText(text);
  WriteLineEnd();
}

char ReadKey();  // an extended key gives 0, then its scan code
bool KeyWaiting();

// Reads a line with echo and the editing keys; keeps the first 'capacity' characters.
void ReadLineInto(uint8_t* text, uint8_t capacity);
template <uint8_t N>
void ReadLine(Text<N>& text) {
  ReadLineInto(&text.Length, N);
}

void CheckBreak();  // acts on a recorded Ctrl-Break
// A routine to run after "^C" is written and before the program ends on a Ctrl-Break.
void SetBreakCleanup(void (*cleanup)());

// Writes to the standard output through DOS (handle 1), as a child program shares it.
void WriteStandardOutput(const char* chars);
