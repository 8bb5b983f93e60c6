#pragma once
// CRC-16/ARC as Crc16Update computes it, eight bytes a step (host only: 4 KiB of tables).

#include <stddef.h>
#include <stdint.h>

[[nodiscard]] uint16_t Crc16UpdateFast(uint16_t crc, const uint8_t* data, size_t size);
