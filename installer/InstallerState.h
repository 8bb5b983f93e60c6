#pragma once
// The installation's program-wide state, kept from start to exit.

#include "platform/Text.h"

extern FileName SelfName;    // "KELSW.EXE", then the full path of the installer's own file
extern FileName TargetDir;   // the master directory, a full upper-case path
extern FileName DefaultDir;  // the suggested master directory, or empty
extern uint8_t PromptRow;    // the screen row of the directory prompt
extern Text<11> AnswerText;  // the answer to the colour question
