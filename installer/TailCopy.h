#pragma once
// Copying a file from an offset to its end, and deleting a file by name. Both report in
// IoStatus: 0 on success, otherwise the failing operation's code; no failure stays pending.

#include "platform/Text.h"

constexpr uint16_t CopyBufferMax = 32768;
constexpr uint16_t NoMemory = 8;

extern int16_t IoStatus;

// The destination gets the source's bytes from 'offset' on and the source's date and
// time. When both names expand to the same file nothing is touched.
void CopyTail(const FileName& source, const FileName& destination, uint16_t offset);
void EraseByName(const FileName& name);
