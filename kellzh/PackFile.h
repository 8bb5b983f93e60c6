#pragma once
// One file packed as a member for c and a, streamed: the file is read in order through
// the encoder's blocks, so memory stays flat however large it is. The packed data waits
// in an unnamed file until its size (and whether storing is smaller) is known, then the
// header and the data go out; a stored member's bytes are read from the file again.

#include <functional>
#include <span>
#include <string>

#include "host/Result.h"
#include "lzh/LzhArchive.h"

using ArchiveWrite = std::function<Status(std::span<const uint8_t>)>;

// `member` gives name, stamp, attribute, level and MayStore (its Data is not used); the
// unnamed file is made in `spoolFolder`. A file that changes size or content while it is
// packed fails.
Status PackFile(const std::string& path, const LzhMemberInput& member, const std::string& spoolFolder,
                const ArchiveWrite& write);
