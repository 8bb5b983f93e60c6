#pragma once
// The command word, in either of two grammars: a command with its options apart
// ("x -f -C DIR"), or as other LZH archivers take it, one word of a command letter and
// option letters run together, with or without a leading '-' ("xf", "-xq", "xw=DIR",
// "ei"). Letters: f force, q quiet (a level digit after it is taken), i ignore paths,
// n dry run, v verbose listing, w=DIR the folder to extract into, o (c, a) -lh1-, which
// they write anyway. d, u, m and f, which kellzh lacks, are named with what to do instead.

#include <optional>
#include <string>

#include "host/Result.h"
#include "kellzh/Tool.h"

// Whether the argument looks like a command word with a leading '-' ("-x", "-lq"): the
// '-' is dropped before the options are parsed.
bool IsDashedCommandWord(const char* argument);

// Reads the command word into options; when the word is no command, nothing, and a
// failure of one line naming the closest right command (or what to do instead of one
// kellzh lacks).
Status ReadCommandWord(const std::string& word, ToolOptions& options);
