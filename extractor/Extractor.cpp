#include "extractor/Extractor.h"

#include "lzh/Crc16.h"
#include "lzh/Lh1Decoder.h"
#include "lzh/LzhHeader.h"
#include "lzh/LzhName.h"
#include "lzh/LzhNext.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "layout/MzHeader.h"
#include "platform/Process.h"

namespace {

constexpr uint8_t AllEntries = 0x3F;
constexpr uint16_t CopyChunk = Lh1InputSize;

FileVar Archive;
FileVar Member;
bool MemberOpen;
LzhHeader Header;
Lh1Decoder Decoder;
uint8_t HeaderBytes[LzhMaxHeaderBytes];

// Drops the member being written: it is incomplete.
void DropMember() {
  if (!MemberOpen) return;
  MemberOpen = false;
  CloseFile(Member);
  EraseFile(Member);
  (void)TakeIoResult();
}

[[noreturn]] void Stop(const char* message) {
  DropMember();
  WriteStandardOutput("\r\n");
  WriteStandardOutput(message);
  WriteStandardOutput(" Error\r\n");
  EndProgram(1);
}

uint16_t ReadArchive(void*, uint8_t* buffer, uint16_t size) {
  uint16_t moved;
  ReadBlock(Archive, buffer, size, &moved);
  return PendingIoResult() ? 0 : moved;
}

// Where our own image ends, as our MZ header states it: the archive starts there.
uint32_t ImageSize() {
  uint8_t mz[MzSizeFieldsBytes];
  uint16_t moved;
  ReadBlock(Archive, mz, sizeof mz, &moved);
  return moved == sizeof mz ? MzStatedSize(mz) : 0;
}

// Reads the next member header; false at the end of the archive.
bool NextHeader() {
  uint16_t moved;
  ReadBlock(Archive, HeaderBytes, 1, &moved);
  if (moved == 1 && HeaderBytes[0] == LzhEndOfArchive) return false;
  if (moved == 1 && HeaderBytes[0] >= LzhMinHeaderBytes - 2) {
    ReadBlock(Archive, HeaderBytes + 1, uint16_t(HeaderBytes[0] + 1), &moved);
    if (moved == HeaderBytes[0] + 1 && ParseLzhHeader(HeaderBytes, moved + 1u, Header) == LzhStatus::Ok &&
        IsSafeMemberName(Header.Name, Header.NameLength))
      return true;
  }
  Stop("Header");  // a damaged or cut archive, an unknown method, or a name with a path
}

// Asks before an existing entry is replaced; true to unpack. A search that fails for any
// reason but a missing entry (a drive not ready) could hide the user's file: no write then.
bool MayWrite(const FileName& name) {
  FindFirst(name, AllEntries);
  const uint16_t status = DosErrorStatus();
  if (status == 2 || status == 3 || status == 18) return true;
  if (status != 0) Stop("Write");
  WriteStandardOutput("Overwrite [Y/N] ");
  char answer;
  do {
    answer = ReadKey();
    if (answer == 0) (void)ReadKey();  // an extended key's scan code is no answer
    answer = char(answer & ~0x20);
  } while (answer != 'Y' && answer != 'N');
  const char shown[3] = {answer, ' ', 0};
  WriteStandardOutput(shown);
  return answer == 'Y';
}

void Unpack() {
  uint16_t crc = 0;
  if (Header.Method == LzhMethod::Lh1) {
    Decoder.Start(Header.PackedSize, Header.UnpackedSize, ReadArchive, nullptr);
    for (;;) {
      const Lh1Block block = Decoder.NextBlock();
      if (block.Status == Lh1Status::Done) break;
      if (block.Status != Lh1Status::Block) Stop("CRC");
      WriteBlock(Member, block.Data, block.Size, nullptr);
      if (TakeIoResult()) Stop("Write");
      crc = Crc16Update(crc, block.Data, block.Size);
      WriteStandardOutput(".");
    }
  } else {
    // Stored: copied through the decoder's input buffer a block at a time.
    static uint8_t buffer[CopyChunk];
    for (uint32_t left = Header.UnpackedSize; left;) {
      const uint16_t size = left < CopyChunk ? uint16_t(left) : CopyChunk;
      if (ReadArchive(nullptr, buffer, size) != size) Stop("CRC");
      WriteBlock(Member, buffer, size, nullptr);
      if (TakeIoResult()) Stop("Write");
      crc = Crc16Update(crc, buffer, size);
      WriteStandardOutput(".");
      left -= size;
    }
  }
  if (crc != Header.Crc) Stop("CRC");
}

}  // namespace

void RunExtractor() {
  PlatformStart();
  SetBreakCleanup(DropMember);
  WriteStandardOutput("Kelvane system files unpacker\r\n\r\n");

  SetFileMode(FileModeReadOnly);
  OpenProgramFile(Archive);
  SetFileMode(FileModeReadWrite);
  const uint32_t archiveStart = ImageSize();
  SeekFile(Archive, archiveStart);
  if (TakeIoResult() || archiveStart == 0) Stop("Header");

  uint32_t next = archiveStart;
  while (NextHeader()) {
    // A packed size that wraps the offset around would bring back this header or one
    // before it, for ever; the end of the file shows when the next header cannot be read.
    if (!LzhNextHeaderOffset(next, Header, 0xFFFFFFFFu, next)) Stop("Header");
    const FileName name(Header.Name);
    WriteStandardOutput(Header.Name);
    WriteStandardOutput(" ");
    if (MayWrite(name)) {
      AssignFile(Member, name);
      CreateFile(Member, 1);
      if (TakeIoResult()) Stop("Write");
      MemberOpen = true;
      Unpack();
      SetFileStamp(Member, uint32_t(Header.Date) << 16 | Header.Time);
      MemberOpen = false;
      CloseFile(Member);
      if (TakeIoResult()) {
        EraseFile(Member);
        (void)TakeIoResult();
        Stop("Write");
      }
    }
    WriteStandardOutput("\r\n");
    SeekFile(Archive, next);
    if (TakeIoResult()) Stop("Header");
  }
  CloseFile(Archive);
  EndProgram(0);
}
