// How the demo writes to the terminal: bold, green and red where colours are on (the rule
// of host/TerminalColour.h), its failure lines, and paths and names made safe to show.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "host/Result.h"

// Colours on stdout and on stderr, decided once at the start.
void UseColours(bool onOutput, bool onErrors);
bool ColoursOnOutput();

std::string Bold(const std::string& text);
std::string Green(const std::string& text);
std::string Red(const std::string& text);

// "demo: WHAT" on stderr (red on a terminal), then what to do on the next line; returns 1.
int Fail(const std::string& what, const std::string& todo = {});
// A failure of one of the demo's steps: what went wrong, and on its last line what to do.
Status Problem(const std::string& what, const std::string& todo);
// Fail() with a Problem's two parts; returns 1.
int Fail(const Status& problem);

// A path below the current directory as a relative one, and every path and name the
// demo shows with its control characters and bytes above 7Eh escaped (host/Printable.h).
std::string Shown(const std::filesystem::path& path);

// "1 row", "2 rows".
std::string Plural(size_t count, const char* one, const char* many);
std::string Upper(std::string text);
