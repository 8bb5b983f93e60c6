#pragma once
// The file stages of the installation. Each returns null when it succeeded, otherwise the
// message with which the installation stops.

#include "platform/Text.h"

using StopMessage = const char*;

// Copies the installer's own file whole into the master directory as KELSW.EXE.
StopMessage CopyInstaller(const FileName& selfName, const FileName& targetDir);

// Writes the configuration block behind the marker in KEL.EXE and in KELSW.EXE.
StopMessage PatchProduct();

enum class PatchOutcome : uint8_t { Written, MarkerMissing, WriteFailed };

// Checks the marker whose first text character lies at 'textOffset' and writes the first
// 'count' bytes of the configuration block behind it, keeping the file's time stamp. A
// file whose marker check fails is deleted.
PatchOutcome PatchConfigBlock(const FileName& name, uint32_t textOffset, uint8_t count);
