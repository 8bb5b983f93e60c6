// What the installer's screens say to the demo: whether it completed, the message it last
// stopped at, the question it asked again, and what a stop message means for the user.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "rig/RunResult.h"

// The run ended by itself with exit code 0 and both closing lines on the screen.
bool InstallationCompleted(const RunResult& result);

// The last screen on which the installer waited after a message, and the message.
std::optional<std::pair<DosScreen, std::string>> LastMessage(const RunResult& result);

// The question on the cursor's row of a screen where the installer waited: "for the
// directory", "the color question", or empty.
std::string QuestionAsked(const DosScreen& screen);

// What a stop message means for the demo's user.
std::string Advice(const std::string& message);
