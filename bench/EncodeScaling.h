#pragma once
// The encoder's cost as the input grows and as processors are added: kellzh c on inputs
// of 5 MB and 19 MB on one processor, two and all, beside jLHA's -lh1- encoder measured in
// the same run, and the packed sizes beside those the encoder gave before its speed work.

#include <filesystem>
#include <optional>

#include "JlhaEncoder.h"

// work: a scratch folder; dataDir: the archives of other tools (LONG.TXT is taken from
// there for a text input, left out when absent).
void ReportEncodeScaling(const std::filesystem::path& work, const std::optional<JlhaEncoder>& jlha,
                         const std::filesystem::path& dataDir);
