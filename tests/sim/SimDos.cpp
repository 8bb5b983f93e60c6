// INT 21h. Every call goes through Call(), which counts it, fails it when a test asked for
// that, and puts it in the trace.

#include <algorithm>
#include <cstring>

#include "tests/sim/SimState.h"

using namespace sim;

namespace {

// DOS error codes, handed back as the Value of a failed DosResult.
enum : uint16_t {
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  NoHandle = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InvalidAccess = 12,
  InvalidDrive = 15,
  NoMoreFiles = 18,
};

// Codes for Critical(), a numbering apart from the DOS errors above: 2 means not ready here, but
// file not found there.
enum : uint8_t { WriteProtected = 0, NotReady = 2 };

// Files beyond this size count as a full disk, so that a wild seek cannot eat the host's memory.
constexpr uint64_t MostFileBytes = 64u << 20;

// Runs one DOS function: the call is counted and traced, then an injected fault or the body
// supplies the result. 'name' is empty for calls without a path, and 'handle' is -1 for calls
// without a handle. Calls that have no way to report an error pass mayFail as false, so faults set
// for them are passed over.
template <class Body>
DosResult Call(uint8_t function, uint8_t sub, std::string_view name, int handle, Body body, bool mayFail = true) {
  const int nth = ++M.CallCounts[function];
  // The position is kept instead of a reference, because the body may make further calls that grow
  // the trace and move its elements.
  const size_t at = M.Trace.size();
  SimCall call;
  call.Function = function;
  call.Sub = sub;
  call.Nth = nth;
  call.Depth = Depth();
  call.Name = std::string(name);
  call.Handle = handle;
  if (!name.empty()) {
    // The full path is worked out before the body runs, since the body may change the current
    // directory or, for a handle, close it.
    const Resolved r = Resolve(name);
    if (r.Status == Where::Ok) call.Path = r.Canonical;
  } else if (handle >= 0 && handle < 20 && Current()->Handles[handle]) {
    call.Path = Current()->Handles[handle]->Path;
  }
  M.Trace.push_back(call);
  // The size already includes this call, so BreakAtCall counts from 1 over the calls of all
  // functions. The break arrives before the body has done anything.
  if (M.BreakAtCall == M.Trace.size()) DeliverBreak();
  DosResult result{false, 0};
  bool injected = false;
  if (mayFail) {
    // An injected fault replaces the body entirely, so a failed create or write leaves the disk as
    // it was. If two faults name the same call, the later one in the list gives the error.
    for (const CallFault& f : M.CallFaults) {
      if (f.Function == function && f.Nth == nth) {
        result = {true, f.Error};
        injected = true;
      }
    }
  }
  if (!injected) result = body();
  // Filled in after the body; when the body leaves by an exception, the entry keeps the values it
  // was pushed with.
  M.Trace[at].Failed = result.Failed;
  M.Trace[at].Value = result.Value;
  return result;
}

DosResult Ok(uint16_t value = 0) { return {false, value}; }
DosResult Error(uint16_t code) { return {true, code}; }

// The outcome of a name that did not resolve: DOS's error, or the critical error.
DosResult Unresolved(const Resolved& r) {
  if (r.Status == Where::NotReady) return Critical(NotReady);
  return Error(PathNotFound);
}

// Returns the slot itself and not the file, so that closing can empty it. A number of 20 or more
// and a closed handle both give null, which callers report as an invalid handle.
std::shared_ptr<OpenFile>* HandleSlot(uint16_t handle) {
  if (handle >= 20) return nullptr;
  auto& slot = Current()->Handles[handle];
  return slot ? &slot : nullptr;
}

// The handle DOS gives: the lowest free one, within the files a program may hold.
DosResult NewHandle(std::shared_ptr<OpenFile> file) {
  Process* p = Current();
  int open = 0;
  // The limit counts handles 5 to 19 and leaves out the five standard ones. The search below still
  // begins at 0, so a program that closed handle 1 gets 1 for its next file.
  for (int h = 5; h < 20; ++h)
    if (p->Handles[h]) ++open;
  if (open >= M.HandleLimit) return Error(NoHandle);
  for (int h = 0; h < 20; ++h) {
    if (!p->Handles[h]) {
      p->Handles[h] = std::move(file);
      return Ok(uint16_t(h));
    }
  }
  return Error(NoHandle);
}

// Finds the owning pointer for a node that Child() returned as a plain one. An open file must hold
// a share, or deleting the entry would free the node under it.
std::shared_ptr<Node> Shared(Node& directory, const Node* node) {
  for (const auto& entry : directory.Entries)
    if (entry.get() == node) return entry;
  return nullptr;
}

// What a transfer of 'count' bytes moves when a test cut this call short.
uint16_t TransferCount(uint8_t function, uint16_t count) {
  // Call() has already raised the count, so this is the number of the call now running. Several
  // matching cuts leave the smallest count.
  const int nth = M.CallCounts[function];
  for (const ShortTransfer& t : M.ShortTransfers)
    if (t.Function == function && t.Nth == nth) count = std::min(count, t.Bytes);
  return count;
}

// Matches the full path stored when the file was opened, so a fault must be given in that
// canonical form.
const FileFault* FileIoFault(const OpenFile& file, uint8_t function) {
  for (const FileFault& f : M.FileFaults)
    if (f.Function == function && f.Path == file.Path) return &f;
  return nullptr;
}

// CON, NUL, PRN, AUX, CLOCK$, COMn and LPTn name devices in every directory, whatever the
// extension.
std::optional<Device> DeviceNamed(const Resolved& r) {
  if (r.Status != Where::Ok || r.Name.empty()) return std::nullopt;
  // The part before the first dot decides, so "CON.TXT" is the console too. Raw is already upper
  // case.
  const std::string base = r.Raw.substr(0, r.Raw.find('.'));
  if (base == "CON") return Device::Console;
  for (const char* name : {"NUL", "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
    if (base == name) return Device::Null;
  return std::nullopt;
}

// A device has no node behind it: File stays null, so each call must test Kind before it touches
// the file's data.
DosResult OpenDevice(Device kind) {
  auto file = std::make_shared<OpenFile>();
  file->Kind = kind;
  file->Access = 2;
  return NewHandle(file);
}

// A drive's state for a call that needs the disk, and for one that writes to it.
std::optional<DosResult> DriveCheck(int drive, bool writes) {
  // An empty result means the call may go on; otherwise the caller returns what Critical() gave.
  // Not ready is tested first, so a protected drive without a disk reports the missing disk.
  const Drive& d = M.Drives[drive];
  if (d.State == SimDriveState::NotReady) return Critical(NotReady);
  if (writes && d.WriteProtected) return Critical(WriteProtected);
  return std::nullopt;
}

// Find first's matching: hidden, system and directory entries only when asked for;
// read-only and archive never matter. Attribute 08h alone asks for the label only.
bool AttributesMatch(uint8_t entry, uint16_t wanted) {
  if (wanted == 0x08) return false;
  // The mask 16h holds hidden (02h), system (04h) and directory (10h). A hidden directory, 12h,
  // searched with 10h leaves 02h over and is passed by; searched with 12h nothing is left and it
  // matches.
  return (entry & ~wanted & 0x16) == 0;
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  // Both sides are padded to 11 characters, so a '?' also matches a blank: "AB?.TXT" finds
  // "AB.TXT".
  const std::string p = FcbForm(pattern), n = FcbForm(name);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

void Fill(FindData* area, int drive, const std::string& pattern, uint16_t wanted, int slot, const std::string& name,
          uint8_t attributes, uint16_t date, uint16_t time, uint32_t size) {
  // Clearing first leaves zeros after a short name, so no rest of an earlier result stays in the
  // area.
  std::memset(area, 0, sizeof *area);
  // The reserved bytes carry the search: the drive counted from 1, the pattern in 11 characters,
  // the wanted attributes, and the slot of the match with its low byte first.
  area->Reserved[0] = uint8_t(drive + 1);
  std::memcpy(area->Reserved + 1, FcbForm(pattern).data(), 11);
  area->Reserved[12] = uint8_t(wanted);
  area->Reserved[13] = uint8_t(slot);
  area->Reserved[14] = uint8_t(slot >> 8);
  area->Attributes = attributes;
  area->Time = time;
  area->Date = date;
  area->Size = size;
  std::strncpy(area->Name, name.c_str(), 12);
}

// The last component is "." or "..".
bool EndsInDots(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return last == "." || last == "..";
}

// A label shows as a name: its first 8 characters, a dot, the rest.
std::string LabelName(const std::string& label) {
  return label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
}

}  // namespace

DosResult DosSelectDrive(uint8_t drive) {
  return Call(0x0E, 0, "", -1, [&] {
    // A drive that is not there is ignored, as MS-DOS does (DOSBox takes A: and B:).
    if (drive < 26 && M.Drives[drive].State != SimDriveState::Absent) M.CurrentDrive = drive;
    return Ok(26);
  });
}

uint8_t DosCurrentDrive() {
  // The call is traced like the others but cannot be made to fail, because its bare return value
  // has no room for an error.
  return uint8_t(Call(
                     0x19, 0, "", -1, [] { return Ok(uint16_t(M.CurrentDrive)); }, false)
                     .Value);
}

void DosSetTransferArea(FindData* area) {
  (void)Call(
      0x1A, 0, "", -1,
      [&] {
        Current()->Area = area;
        return Ok();
      },
      false);
}

DiskSpace DosFreeSpace(uint8_t drive) {
  DiskSpace space{0xFFFF, 0, 0, 0};
  const DosResult r = Call(0x36, 0, "", -1, [&] {
    // The caller counts drives from 1 for A:, with 0 for the current one, while M.Drives counts
    // from 0.
    const int index = drive == 0 ? M.CurrentDrive : drive - 1;
    if (index < 0 || index >= 26 || M.Drives[index].State == SimDriveState::Absent) return Ok(0xFFFF);
    const Drive& d = M.Drives[index];
    if (d.State == SimDriveState::NotReady) {
      (void)Critical(NotReady);
      return Ok(0xFFFF);
    }
    // Free clusters are held in 32 bits but reported in 16, so larger counts show as 65535.
    space = {d.SectorsPerCluster, uint16_t(std::min<uint32_t>(d.FreeClusters, 0xFFFF)), d.BytesPerSector,
             d.TotalClusters};
    return Ok(d.SectorsPerCluster);
  });
  // The two differ when a fault was injected and the body never ran. The error code then stands in
  // the first field, with zeros in the others.
  if (r.Value != space.SectorsPerCluster) space = {r.Value, 0, 0, 0};
  return space;
}

DosResult DosMakeDir(const char* path) {
  return Call(0x39, 0, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    // A device name exists in every directory, so it is refused like a name already taken.
    if (DeviceNamed(r)) return Error(AccessDenied);
    if (r.Name.empty() || r.Wildcards || r.Invalid) return Error(PathNotFound);
    // An existing file or directory of that name: 5, as MS-DOS gives (DOSBox gives 3 for a file).
    if (r.Directory->Child(r.Name)) return Error(AccessDenied);
    // The drive is asked after the name checks, so a bad or existing name gives its own error
    // without raising a critical one.
    if (auto fault = DriveCheck(r.Drive, true)) return *fault;
    Drive& d = M.Drives[r.Drive];
    // A new directory takes one cluster.
    if (d.ClusterBytes()) {
      if (d.FreeClusters == 0) return Error(AccessDenied);
      --d.FreeClusters;
    }
    AddEntry(*r.Directory, r.Name, true);
    return Ok();
  });
}

DosResult DosChangeDir(const char* path) {
  return Call(0x3B, 0, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    if (DeviceNamed(r)) return Error(PathNotFound);
    Node* node = r.Name.empty() ? r.Directory : r.Directory->Child(r.Name);
    if (!node || !node->Directory) return Error(PathNotFound);
    // The current directory belongs to the drive: changing to "D:\SUB" while on C: leaves C:
    // current.
    M.Drives[r.Drive].Current = node;
    return Ok();
  });
}

DosResult DosCreate(const char* path, uint16_t attributes) {
  return Call(0x3C, 0, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    if (const auto device = DeviceNamed(r)) return OpenDevice(*device);
    if (r.Name.empty() || r.Wildcards || r.Invalid) return Error(PathNotFound);
    // Bits 08h and 10h ask for a volume label or a directory, which this call does not create.
    if (attributes & 0x18) return Error(AccessDenied);
    Node* existing = r.Directory->Child(r.Name);
    if (existing && (existing->Directory || (existing->Attributes & 0x01))) return Error(AccessDenied);
    if (auto fault = DriveCheck(r.Drive, true)) return *fault;
    Drive& d = M.Drives[r.Drive];
    std::shared_ptr<Node> node = existing ? Shared(*r.Directory, existing) : AddEntry(*r.Directory, r.Name, false);
    auto file = std::make_shared<OpenFile>();
    file->File = node;
    file->Drive = r.Drive;
    file->Path = r.Canonical;
    file->Access = 2;
    // The handle is taken before the old contents are cut. If none is free, an existing file keeps
    // its bytes, and a new entry is removed again.
    const DosResult handle = NewHandle(file);
    if (handle.Failed) {
      if (!existing) RemoveEntry(*r.Directory, node.get());
      return handle;
    }
    (void)Resize(d, *node, 0);
    // Read-only, hidden and system are taken from the caller and archive is added. The read-only
    // bit does not hinder this handle, which was opened with access 2; it counts at the next open.
    node->Attributes = uint8_t((attributes & 0x07) | 0x20);
    Stamp(*node);
    return handle;
  });
}

DosResult DosOpen(const char* path, uint8_t access) {
  return Call(0x3D, access, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    if (const auto device = DeviceNamed(r)) return OpenDevice(*device);
    if (r.Name.empty()) return Error(AccessDenied);  // "SUB\\": the directory itself
    if (r.Wildcards || r.Invalid) return Error(FileNotFound);
    Node* node = r.Directory->Child(r.Name);
    if (!node) return Error(FileNotFound);
    if (node->Directory) return Error(AccessDenied);
    // The low three bits choose reading (0), writing (1) or both (2). The higher bits are ignored
    // here.
    const uint8_t mode = access & 0x07;
    if (mode > 2) return Error(InvalidAccess);
    if (mode != 0 && (node->Attributes & 0x01)) return Error(AccessDenied);
    // Asks for a ready drive but not for a writable one, so opening for writing succeeds on a
    // protected disk and the first write meets the critical error.
    if (auto fault = DriveCheck(r.Drive, false)) return *fault;
    auto file = std::make_shared<OpenFile>();
    file->File = Shared(*r.Directory, node);
    file->Drive = r.Drive;
    file->Path = r.Canonical;
    file->Access = mode;
    return NewHandle(file);
  });
}

// The directory entry gets the clock's time when the file was written since it was opened
// or since its time was last set.
DosResult DosClose(uint16_t handle) {
  return Call(0x3E, 0, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    OpenFile& file = **slot;
    if (file.Kind == Device::File && file.StampAtClose) {
      // A failure here returns before the slot is emptied, so the handle stays open and the stamp
      // stays due.
      if (auto fault = DriveCheck(file.Drive, true)) return *fault;
      Stamp(*file.File);
      file.StampAtClose = false;
    }
    slot->reset();
    return Ok();
  });
}

DosResult DosRead(uint16_t handle, void* buffer, uint16_t count) {
  return Call(0x3F, 0, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    OpenFile& file = **slot;
    // The null devices are at their end from the start: reads give 0 bytes, and writes below claim
    // the full count.
    if (file.Kind == Device::Null) return Ok(0);
    if (file.Kind == Device::Console) {
      // Cooked input: a line is read, with echo, before any of it is handed out.
      if (M.ConsoleLine.empty()) {
        std::string line;
        for (;;) {
          const uint8_t c = uint8_t(NextKey());
          if (c == '\r') {
            Teletype('\r');
            Teletype('\n');
            M.ConsoleLine = line + "\r\n";
            break;
          }
          if (c == 3) {
            for (char e : std::string("^C\r\n")) Teletype(uint8_t(e));
            CtrlC();
          }
          if (c == 8) {
            if (!line.empty()) {
              line.pop_back();
              // Step back, blank the character, step back again: a backspace alone would move the
              // cursor but leave the character on the screen.
              Teletype(8);
              Teletype(' ');
              Teletype(8);
            }
          } else if (c == 27) {
            // Esc shows a backslash, moves to a new line and begins the input afresh; what was
            // typed stays visible but no longer counts.
            for (char e : std::string("\\\r\n")) Teletype(uint8_t(e));
            line.clear();
          } else if (c != 0 && c != 0xE0 && line.size() < 127) {
            line += char(c);
            Teletype(c);
          }
        }
      }
      // What does not fit waits for the next read. For the line "abc", which is 5 bytes with its
      // line end, a read of 2 gives "ab" and the next one starts at "c" without asking for keys.
      const size_t n = std::min<size_t>(count, M.ConsoleLine.size());
      std::memcpy(buffer, M.ConsoleLine.data(), n);
      M.ConsoleLine.erase(0, n);
      return Ok(uint16_t(n));
    }
    if (file.Access == 1) return Error(AccessDenied);
    if (auto fault = DriveCheck(file.Drive, false)) return *fault;
    if (const FileFault* f = FileIoFault(file, 0x3F)) return Error(f->Error);
    count = TransferCount(0x3F, count);
    const std::string& bytes = file.File->Bytes;
    // A position at or past the end reads 0 bytes without an error. The test comes first because
    // the subtraction would wrap for a position past the end.
    const size_t n = file.Position >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - file.Position);
    if (n) std::memcpy(buffer, bytes.data() + file.Position, n);
    file.Position += uint32_t(n);
    return Ok(uint16_t(n));
  });
}

// A full disk gives a short write with the carry clear. Zero bytes set the file's end at
// the position.
DosResult DosWrite(uint16_t handle, const void* buffer, uint16_t count) {
  return Call(0x40, 0, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    OpenFile& file = **slot;
    if (file.Kind == Device::Null) return Ok(count);
    if (file.Kind == Device::Console) {
      const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
      for (uint16_t i = 0; i < count; ++i) {
        if (bytes[i] == '\t') {
          // A tab becomes at least one blank and goes on to the next multiple of 8: from column 3
          // it writes five, from column 8 eight.
          do Teletype(' ');
          while (M.Screen.CursorColumn % 8);
        } else {
          Teletype(bytes[i]);
        }
      }
      return Ok(count);
    }
    if (file.Access == 0) return Error(AccessDenied);
    if (auto fault = DriveCheck(file.Drive, true)) return *fault;
    if (const FileFault* f = FileIoFault(file, 0x40)) return Error(f->Error);
    Drive& d = M.Drives[file.Drive];
    Node& node = *file.File;
    // Set before the count is looked at, so cutting or extending the file with a zero-byte write
    // also renews its time at close.
    file.StampAtClose = true;
    if (count == 0) {
      if (file.Position <= MostFileBytes) (void)Resize(d, node, file.Position);
      return Ok(0);
    }
    uint32_t allowed = TransferCount(0x40, count);
    if (d.WriteBudget) allowed = std::min(allowed, *d.WriteBudget);
    // Added in 64 bits, so a position near 4 GB cannot wrap round to a small end and pass the
    // limit below.
    const uint64_t end = uint64_t(file.Position) + allowed;
    if (end > MostFileBytes) {
      allowed = 0;
    } else if (end > node.Bytes.size()) {
      const uint32_t before = uint32_t(node.Bytes.size());
      // Resize() may stop short of the wanted end. With 512-byte clusters, one free, and 1000
      // bytes written at the end of a 500-byte file, it reaches 1024, so 524 bytes are written. A
      // gap between the old end and the position is filled with zeros.
      const uint32_t reached = Resize(d, node, uint32_t(end));
      allowed = reached > file.Position ? std::min<uint32_t>(allowed, reached - file.Position) : 0;
      if (!allowed) (void)Resize(d, node, before);
    }
    // The budget falls by what was really written, so later writes to the same drive, through
    // whatever handle, share what remains.
    if (d.WriteBudget) *d.WriteBudget -= allowed;
    if (allowed) std::memcpy(node.Bytes.data() + file.Position, buffer, allowed);
    file.Position += allowed;
    return Ok(uint16_t(allowed));
  });
}

DosResult DosDelete(const char* path) {
  return Call(0x41, 0, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    if (r.Name.empty() || r.Wildcards || r.Invalid) return Error(FileNotFound);
    Node* node = r.Directory->Child(r.Name);
    if (!node) return Error(FileNotFound);
    if (node->Directory || (node->Attributes & 0x01)) return Error(AccessDenied);
    if (auto fault = DriveCheck(r.Drive, true)) return *fault;
    Drive& d = M.Drives[r.Drive];
    // The clusters are counted from the size, so this must come before the entry goes, which may
    // free the node. A handle still open on the file keeps its data.
    d.FreeClusters += d.Clusters(uint32_t(node->Bytes.size()));
    RemoveEntry(*r.Directory, node);
    return Ok();
  });
}

// Any 32-bit position is taken, also one past the end or one that wrapped below zero.
DosResult DosSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t* position) {
  return Call(0x42, origin, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    if (origin > 2) return Error(InvalidFunction);
    OpenFile& file = **slot;
    if (file.Kind != Device::File) {
      *position = 0;
      return Ok(0);
    }
    // The sum is taken modulo 2^32, which lets an offset act as a negative one: from the end of a
    // 10-byte file, FFFFFFFCh leads to position 6.
    const uint32_t base = origin == 0 ? 0 : origin == 1 ? file.Position : uint32_t(file.File->Bytes.size());
    file.Position = base + offset;
    *position = file.Position;
    // The result holds the low 16 bits; the full position goes out through the pointer.
    return Ok(uint16_t(file.Position));
  });
}

// Needs no disk: a drive that is not ready still answers.
DosResult DosCurrentDir(uint8_t drive, char* path64) {
  return Call(0x47, 0, "", -1, [&] {
    const int index = drive == 0 ? M.CurrentDrive : drive - 1;
    if (index < 0 || index >= 26 || M.Drives[index].State == SimDriveState::Absent) return Error(InvalidDrive);
    // The path comes without drive letter or leading backslash, so the root gives an empty string.
    const std::string path = M.Drives[index].Current->PathFromRoot();
    std::strncpy(path64, path.c_str(), 63);
    path64[63] = 0;
    return Ok(0x0100);
  });
}

DosResult DosExecute(const char* path, const uint8_t* commandTail) {
  return Call(0x4B, 0, path, -1, [&] {
    const Resolved r = Resolve(path);
    if (r.Status != Where::Ok) return Unresolved(r);
    if (r.Name.empty()) return Error(AccessDenied);
    if (r.Wildcards || r.Invalid) return Error(FileNotFound);
    const Node* node = r.Directory->Child(r.Name);
    if (!node) return Error(FileNotFound);
    if (node->Directory) return Error(AccessDenied);
    // The program gets its full path as well as the text the caller passed. Calls the child makes
    // are counted and traced while this one is still open.
    return Execute(r.Canonical, commandTail, path);
  });
}

// MS-DOS hands the code out once; DOSBox keeps it.
uint16_t DosChildExitCode() {
  return Call(
             0x4D, 0, "", -1,
             [] {
               const uint16_t code = M.ChildExit;
               // Clearing the code makes a second query return 0 until another child has ended.
               M.ChildExit = 0;
               return Ok(code);
             },
             false)
      .Value;
}

void DosTerminate(uint8_t code) {
  (void)Call(
      0x4C, code, "", -1, [] { return Ok(); }, false);
  // Thrown after Call() has returned, so the trace entry is complete by then. Control does not
  // come back to the caller.
  throw ProgramEnded{SimEnd::Exited, code, 0};
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
  return Call(0x4E, 0, pattern, -1, [&] {
    const Resolved r = Resolve(pattern);
    if (r.Status != Where::Ok) return Unresolved(r);
    FindData* area = Current()->Area;
    // "SUB\." and "SUB\X\..": the directory the name comes to, as MS-DOS's full name of
    // it makes it (DOSBox finds the "." or ".." entry; both succeed).
    if (r.Name.empty() && r.Directory->Parent && EndsInDots(pattern)) {
      const Node& folder = *r.Directory;
      if (!AttributesMatch(folder.Attributes, attributes)) return Error(NoMoreFiles);
      // The folder is reported under its own name, not as dots: "SUB\." finds an entry called SUB.
      // The root has no such name and is left out by the Parent test.
      Fill(area, r.Drive, folder.Name, attributes, 0, folder.Name, folder.Attributes, folder.Date, folder.Time, 0);
      return Ok();
    }
    if (r.Name.empty() || r.Invalid) return Error(PathNotFound);
    const Drive& d = M.Drives[r.Drive];
    const Node& folder = *r.Directory;
    // The label is tried ahead of the files and only in the root. With attribute 08h alone nothing
    // else can match, because AttributesMatch() refuses that value.
    if ((attributes & 0x08) && !folder.Parent && !d.Label.empty() && NameMatches(r.Name, d.Label)) {
      Fill(area, r.Drive, r.Name, attributes, 0, LabelName(d.Label), 0x08, 0, 0, 0);
      return Ok();
    }
    // Slots are counted over the dot entries and the stored ones together: below the root "." is
    // 0, ".." is 1 and the first stored entry is 2.
    int slot = 0;
    // A directory below the root starts with its "." and ".." entries.
    if (folder.Parent) {
      for (const char* dots : {".", ".."}) {
        if (AttributesMatch(0x10, attributes) && NameMatches(r.Name, dots)) {
          Fill(area, r.Drive, r.Name, attributes, slot, dots, 0x10, folder.Date, folder.Time, 0);
          return Ok();
        }
        ++slot;
      }
    }
    for (const auto& entry : folder.Entries) {
      if (entry && AttributesMatch(entry->Attributes, attributes) && NameMatches(r.Name, entry->Name)) {
        Fill(area, r.Drive, r.Name, attributes, slot, entry->Name, entry->Attributes, entry->Date, entry->Time,
             entry->Directory ? 0 : uint32_t(entry->Bytes.size()));
        return Ok();
      }
      // Empty slots are counted too, so the number stored by Fill() stands for a fixed place even
      // after deletions.
      ++slot;
    }
    return Error(NoMoreFiles);
  });
}

DosResult DosGetFileTime(uint16_t handle, uint32_t* stamp) {
  return Call(0x57, 0, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    // The stamp is packed with the date in the upper 16 bits and the time in the lower; a device
    // gives 0. DosSetFileTime() unpacks the same form.
    const OpenFile& file = **slot;
    *stamp = file.Kind == Device::File ? uint32_t(file.File->Date) << 16 | file.File->Time : 0;
    return Ok(uint16_t(*stamp));
  });
}

// The time set stays unless the file is written again before it is closed.
DosResult DosSetFileTime(uint16_t handle, uint32_t stamp) {
  return Call(0x57, 1, "", handle, [&] {
    auto* slot = HandleSlot(handle);
    if (!slot) return Error(InvalidHandle);
    OpenFile& file = **slot;
    if (file.Kind != Device::File) return Ok();
    if (auto fault = DriveCheck(file.Drive, true)) return *fault;
    file.File->Date = uint16_t(stamp >> 16);
    file.File->Time = uint16_t(stamp);
    // Without this, closing a file that was written earlier would replace the time just set with
    // the clock's. A later write sets the flag again.
    file.StampAtClose = false;
    return Ok();
  });
}
