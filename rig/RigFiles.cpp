/*
 * Turns a run's settings into the bytes of RIG.CTL, and the bytes of RIG.OUT back into a
 * RunResult. Header and screen fields go through the field tables in both directions, so their
 * offsets and sizes stand in one place. ResultComplete judges by the file's size whether writing
 * has ended, while ReadResultFile checks magic, version and size itself before it takes over any
 * value.
 */
#include "rig/RigFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/LittleEndian.h"

namespace fs = std::filesystem;
using namespace rigfile;

namespace rigfile {

uint32_t Read(std::string_view bytes, size_t base, const RigField& field) {
  return ReadLe(bytes, base + field.Offset, field.Size);
}

void Write(std::string& bytes, size_t base, const RigField& field, uint32_t value) {
  WriteLe(bytes, base + field.Offset, value, field.Size);
}

}  // namespace rigfile

namespace {

// The length must fit its one byte; the limits passed in are at most 127.
void PutCounted(std::string& bytes, std::string_view text, size_t max, const char* what) {
  if (text.size() > max) throw std::invalid_argument(std::string(what) + " too long: " + std::string(text));
  bytes += char(text.size());
  bytes += text;
}

DosScreen ScreenFrom(std::string_view bytes, size_t at) {
  DosScreen screen;
  std::copy_n(bytes.begin() + at + Cells.Offset, Cells.Size, screen.Cells.begin());
  screen.CursorColumn = uint8_t(Read(bytes, at, CursorColumn));
  screen.CursorRow = uint8_t(Read(bytes, at, CursorRow));
  screen.VideoMode = uint8_t(Read(bytes, at, VideoMode));
  screen.Page = uint8_t(Read(bytes, at, Page));
  return screen;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The size is tested first so that the reads after it stay inside: a header and one screen are 32
// + 4004 = 4036 bytes.
bool HeaderValid(std::string_view bytes) {
  return bytes.size() >= ResultSize(0) && bytes.substr(ResultMagic.Offset, ResultMagic.Size) == "RIGR" &&
         Read(bytes, 0, Version) == ResultVersion;
}

}  // namespace

std::string ControlFileBytes(const RigControl& control) {
  std::string bytes(ControlHeaderSize, '\0');
  bytes.replace(ControlMagic.Offset, ControlMagic.Size, "RIGC");
  Write(bytes, 0, Squeeze, control.Squeeze);
  Write(bytes, 0, Options, control.Options);
  PutCounted(bytes, control.Program, ProgramMax, "program name");
  PutCounted(bytes, control.Tail, TailMax, "command tail");
  PutCounted(bytes, control.ResultName, ResultNameMax, "result name");
  AppendLe16(bytes, uint16_t(control.Bursts.size()));
  for (const Burst& burst : control.Bursts) {
    AppendLe16(bytes, uint16_t(burst.size()));
    for (uint16_t key : burst) AppendLe16(bytes, key);
  }
  // This also covers the 16-bit counts above: a burst and a key take at least two bytes each, so a
  // count too large for its word makes the file far longer than 16384 bytes and throws here.
  if (bytes.size() > ControlMax) throw std::invalid_argument("key script too long");
  return bytes;
}

bool ResultComplete(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size < ResultSize(0)) return false;
  std::ifstream in(file, std::ios::binary);
  std::string header(ResultHeaderSize, '\0');
  if (!in.read(header.data(), std::streamsize(header.size()))) return false;
  // The header announces the size: two bursts make 32 + 3 * 4004 = 12044 bytes, and a file still
  // growing falls short of that.
  return size == ResultSize(Read(header, 0, BurstsReleased));
}

bool ReadResultFile(const fs::path& file, RunResult& result) {
  const std::string bytes = ReadAll(file);
  if (!HeaderValid(bytes)) return false;
  const bool execCarry = Read(bytes, 0, ExecCarry) != 0;
  const uint32_t flags = Read(bytes, 0, Flags);
  const int released = int(Read(bytes, 0, BurstsReleased));
  // Up to here 'result' is untouched, so a rejected file leaves it as it was.
  if (bytes.size() < ResultSize(size_t(released))) return false;
  result.ExitWord = uint16_t(Read(bytes, 0, ExitWord));
  result.BurstsReleased = released;
  result.KeysRead = int(Read(bytes, 0, KeysRead));
  result.BreaksRaised = int(Read(bytes, 0, BreaksRaised));
  const uint32_t largest = Read(bytes, 0, LargestFree);
  result.LargestFreeAfterSqueeze = largest == 0xFFFF ? -1 : int(largest);
  // The file holds the count plus one: 3 means two vectors changed, and 0 becomes -1.
  result.VectorsChanged = int(Read(bytes, 0, VectorsChanged)) - 1;
  result.BiosBreakFlag = uint8_t(Read(bytes, 0, BiosBreakFlag));
  result.OutOfKeysInDosRead = flags & InDosRead;
  result.DefaultCtrlC = flags & DefaultCtrlC;
  result.Screen = ScreenFrom(bytes, ScreenAt(0));
  result.Snapshots.clear();
  // Screen 0 is the final one, so snapshot 0 starts at 32 + 4004 = 4036.
  for (int i = 0; i < released; ++i) result.Snapshots.push_back(ScreenFrom(bytes, ScreenAt(1 + size_t(i))));
  result.ExecError = execCarry ? uint16_t(Read(bytes, 0, ExecAx)) : 0;
  // The order ranks the causes: a rig failure outweighs a failed exec, which outweighs running out
  // of keys, even when the file reports several.
  if (Read(bytes, 0, Status) != 0)
    result.Outcome = RunOutcome::RigFailed;
  else if (execCarry)
    result.Outcome = RunOutcome::ExecFailed;
  else if (flags & OutOfKeys)
    result.Outcome = RunOutcome::OutOfKeys;
  else
    result.Outcome = RunOutcome::Exited;
  return true;
}
