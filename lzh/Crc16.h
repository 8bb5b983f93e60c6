#pragma once
// CRC-16/ARC: reflected polynomial A001h, initial value 0, no final xor.

#include <stdint.h>

[[nodiscard]] uint16_t Crc16Update(uint16_t crc, const uint8_t* data, uint32_t size);
