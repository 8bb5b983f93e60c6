/*
 * Turns a status into fixed English text; the results are string literals, so callers may keep the
 * pointer and must not free it.
 */
#include "LzhStatus.h"

const char* LzhStatusText(LzhStatus status) {
  switch (status) {
    case LzhStatus::Ok:
      return "ok";
    case LzhStatus::End:
      return "end of archive";
    case LzhStatus::HeaderTruncated:
      return "truncated header";
    case LzhStatus::BadHeaderSize:
      return "bad header size";
    // Also covers a level 2 or 3 header whose CRC extension does not match.
    case LzhStatus::BadChecksum:
      return "bad header checksum";
    case LzhStatus::BadLevel:
      return "unsupported header level";
    case LzhStatus::BadNameLength:
      return "name longer than header";
    case LzhStatus::UnsupportedMethod:
      return "unsupported method";
    case LzhStatus::DataTruncated:
      return "truncated data";
    case LzhStatus::CrcMismatch:
      return "CRC error";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new status lacks a case.
  return "unknown error";
}
