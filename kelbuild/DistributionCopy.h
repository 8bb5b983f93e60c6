#pragma once
// Copies of a built distribution file with other product data or colours (numbered copies:
// a serial number, a licensee): the installer's block is written anew and the self-check
// values stored again; the archive is not packed again, so a copy takes as long as
// adding up the file's bytes.

#include "host/Result.h"
#include "kelbuild/BlockContent.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/InstallerFrame.h"

// The copy of `file` (a sound distribution file, whose frame is `frame`) with `content`
// in its block. With `proveRule`, the self-check of the copy is proven as the build proves
// it (CheckSelfCheck); the rule depends on where the values lie, not on the block's
// bytes, so one proof serves a run of numbered copies.
Result<Bytes> CopyDistribution(const Bytes& file, const InstallerFrame& frame, const BlockContent& content,
                               bool proveRule);
