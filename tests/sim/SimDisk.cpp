// Drives, directory trees, DOS path parsing and free space.

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/sim/SimState.h"

using namespace sim;

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool Separator(char c) { return c == '\\' || c == '/'; }

// Characters DOS refuses in a file name (wildcards are told apart by the caller).
bool BadNameChar(uint8_t c) { return c < 0x20 || std::strchr("\"+,/:;<=>[\\]| ", c) != nullptr; }

Drive& DriveNamed(char letter) {
  const char up = Upper(letter);
  if (up < 'A' || up > 'Z') throw std::invalid_argument(std::string("no drive ") + letter);
  return M.Drives[up - 'A'];
}

// These figures make clusters of 127 * 512 = 65024 bytes, so 4031 free ones come to 262,111,744
// bytes. A drive keeps them until a test sets other values.
void SetDefaultSpace(Drive& d) {
  d.SectorsPerCluster = 127;
  d.BytesPerSector = 512;
  d.FreeClusters = 4031;
  d.TotalClusters = 16383;
}

// The tree the controls work on: the drive must be there (ready or not).
Resolved ResolveForSetup(std::string_view path) {
  const int drive = DriveOf(path);
  if (drive < 0 || M.Drives[drive].State == SimDriveState::Absent)
    throw std::invalid_argument("no such drive in " + std::string(path));
  const SimDriveState state = M.Drives[drive].State;
  // Resolve() refuses a drive that is not ready, but a test may still lay out files on one. The
  // state is therefore switched to Ready for the lookup and put back before the result is judged,
  // so the throw below cannot leave it changed.
  M.Drives[drive].State = SimDriveState::Ready;
  Resolved r = Resolve(path);
  M.Drives[drive].State = state;
  if (r.Status != Where::Ok || r.Invalid || r.Wildcards) throw std::invalid_argument("bad path " + std::string(path));
  return r;
}

// Creates the missing directories of a path and returns the last one. For "C:\A\B" the prefixes
// tried are "C:", "C:\A" and "C:\A\B"; the first is skipped because it names no directory entry.
Node& MakeDirs(std::string_view path) {
  // Each prefix in turn, so that missing parents come into being.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !Separator(path[i])) continue;
    const std::string_view prefix = path.substr(0, i);
    if (prefix.empty() || prefix.back() == ':') continue;
    const Resolved r = ResolveForSetup(prefix);
    // A prefix that ends in ".", ".." or a separator resolves to a directory without a name of its
    // own, so there is nothing to create.
    if (r.Name.empty()) continue;
    Node* existing = r.Directory->Child(r.Name);
    if (existing && !existing->Directory) throw std::invalid_argument("a file is in the way: " + r.Canonical);
    if (!existing) AddEntry(*r.Directory, r.Name, true);
  }
  const Resolved r = ResolveForSetup(path);
  if (r.Name.empty()) return *r.Directory;
  return *r.Directory->Child(r.Name);
}

// Turns a path into its node, or null when the drive is absent, the path is malformed or the last
// name does not exist. A path without a final name, such as "C:\", gives the directory itself.
Node* FindNode(std::string_view path) {
  const int drive = DriveOf(path);
  if (drive < 0 || M.Drives[drive].State == SimDriveState::Absent) return nullptr;
  Resolved r;
  try {
    r = ResolveForSetup(path);
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
  return r.Name.empty() ? r.Directory : r.Directory->Child(r.Name);
}

Node& FindFile(std::string_view path) {
  Node* node = FindNode(path);
  if (!node || node->Directory) throw std::out_of_range("no file " + std::string(path));
  return *node;
}

}  // namespace

namespace sim {

// Compares names exactly, so the caller must pass the upper-case 8.3 form that FitName() makes.
// Removed entries leave null slots, which are skipped.
Node* Node::Child(const std::string& name) const {
  for (const auto& entry : Entries)
    if (entry && entry->Name == name) return entry.get();
  return nullptr;
}

// Climbs the Parent links and joins the names on the way back. The root gives an empty string, and
// X inside SUB gives "SUB\X" without a leading backslash.
std::string Node::PathFromRoot() const {
  if (!Parent) return "";
  const std::string above = Parent->PathFromRoot();
  return above.empty() ? Name : above + "\\" + Name;
}

// Rounds up: with 512-byte clusters, 0 bytes take 0 clusters, 1 byte takes 1 and 513 take 2. The
// sum is made in 64 bits because a size near 4 GB would wrap in 32. A cluster size of zero gives 0
// instead of dividing by it.
uint32_t Drive::Clusters(uint32_t size) const {
  const uint32_t cluster = ClusterBytes();
  return cluster ? uint32_t((uint64_t(size) + cluster - 1) / cluster) : 0;
}

void ResetDisks() {
  // Assigning a fresh Drive drops the old tree, label, space figures and write budget. This must
  // come before C: is set up, since SimSetDrive() keeps a root that already exists.
  for (Drive& d : M.Drives) d = Drive{};
  SimSetDrive('C', SimDriveState::Ready);
  M.CurrentDrive = 2;
}

// Gives 0 for A: up to 25 for Z:, the current drive when the path has no colon in second place,
// and -1 when the character before the colon is no letter. Whether the drive exists is left to the
// caller.
int DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char up = Upper(path[0]);
    return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
  }
  return M.CurrentDrive;
}

std::string CanonicalOf(const Node* node, int drive) {
  return std::string(1, char('A' + drive)) + ":\\" + node->PathFromRoot();
}

// Brings one path component to the form stored in Node::Name: "longfilename.text" becomes
// "LONGFILE.TEX" and "NAME." becomes "NAME". An empty base or a second dot is refused, and then
// 'fitted' is left untouched.
bool FitName(const std::string& name, std::string& fitted) {
  std::string base, extension;
  const size_t dot = name.find('.');
  base = name.substr(0, dot);
  if (dot != std::string::npos) extension = name.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string::npos) return false;
  // DOS cuts long parts to 8 and 3 characters.
  base = base.substr(0, 8);
  extension = extension.substr(0, 3);
  for (char& c : base) c = Upper(c);
  for (char& c : extension) c = Upper(c);
  for (char c : base + extension)
    if (BadNameChar(uint8_t(c))) return false;
  fitted = extension.empty() ? base : base + "." + extension;
  return true;
}

std::string FcbForm(const std::string& name) {
  std::string base = name, extension;
  // The dots here are the whole name, not the mark before an extension, so they stay in the base
  // field.
  if (name != "." && name != "..") {
    const size_t dot = name.find('.');
    base = name.substr(0, dot);
    if (dot != std::string::npos) extension = name.substr(dot + 1);
  }
  auto field = [](std::string part, size_t width) {
    const size_t star = part.find('*');
    if (star != std::string::npos) part = part.substr(0, star) + std::string(width, '?');
    part.resize(width, ' ');
    return part.substr(0, width);
  };
  return field(base, 8) + field(extension, 3);
}

// Optional "X:", then relative to the drive's current directory or, after a backslash,
// to its root. "." stays, ".." goes up, but not above the root (that is path not found).
Resolved Resolve(std::string_view path) {
  Resolved r;
  r.Drive = DriveOf(path);
  if (r.Drive < 0) {
    r.Status = Where::BadDrive;
    return r;
  }
  Drive& drive = M.Drives[r.Drive];
  if (drive.State == SimDriveState::Absent) {
    r.Status = Where::BadDrive;
    return r;
  }
  if (drive.State == SimDriveState::NotReady) {
    r.Status = Where::NotReady;
    return r;
  }
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (path.empty()) {
    r.Status = Where::BadPath;  // also for "X:" itself; callers that allow it say so
    r.Directory = drive.Current;
    r.Canonical = CanonicalOf(drive.Current, r.Drive);
    return r;
  }
  Node* at = drive.Current;
  if (Separator(path[0])) {
    at = drive.Root.get();
    path.remove_prefix(1);
  }
  // The parts keep empty strings on purpose: "SUB\" splits into "SUB" and "", which makes SUB a
  // folder to enter rather than the final name. A lone "\" leaves one empty part and so ends at
  // the root.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || Separator(path[i])) {
      parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part.empty() && !last) return r;  // "A\\\\B"
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The early returns in this loop leave Status as the new Resolved had it and set no
      // Directory, so a caller must look at Status before using the node.
      if (!at->Parent) return r;
      at = at->Parent;
      continue;
    }
    std::string upper = part;
    for (char& c : upper) c = Upper(c);
    const bool wild = upper.find_first_of("*?") != std::string::npos;
    std::string fitted;
    const bool valid = FitName(upper, fitted);
    // The last component is not looked up. It is handed back in Name whether or not it exists, and
    // the caller decides if a missing entry is an error or something to create.
    if (last) {
      // Raw keeps the name uncut, which is what the device check in SimDos.cpp compares.
      r.Raw = upper;
      r.Wildcards = wild;
      r.Invalid = !valid && !wild;
      r.Name = valid ? fitted : upper;
      if (wild) {
        // Keep the wildcards, cut to 8.3 like any name.
        std::string base = upper.substr(0, upper.find('.')), extension;
        if (upper.find('.') != std::string::npos) extension = upper.substr(upper.find('.') + 1);
        r.Name = base.substr(0, 8) + (extension.empty() ? "" : "." + extension.substr(0, 3));
        r.Invalid = extension.find('.') != std::string::npos;
      }
      break;
    }
    if (!valid || wild) return r;
    Node* next = at->Child(fitted);
    if (!next || !next->Directory) return r;
    at = next;
  }
  r.Status = Where::Ok;
  r.Directory = at;
  const std::string folder = CanonicalOf(at, r.Drive);
  // CanonicalOf() already ends in a backslash for the root but not below it: "C:\" takes "X.TXT"
  // directly, while "C:\SUB" needs a separator first.
  r.Canonical = r.Name.empty() ? folder : folder + (at->Parent ? "\\" : "") + r.Name;
  return r;
}

void Stamp(Node& node) {
  node.Date = M.Date;
  node.Time = M.Time;
}

// A new entry takes the first free slot, as in a FAT directory.
std::shared_ptr<Node> AddEntry(Node& directory, std::string name, bool isDirectory) {
  auto node = std::make_shared<Node>();
  node->Name = std::move(name);
  node->Directory = isDirectory;
  node->Attributes = isDirectory ? 0x10 : 0x20;
  // Parent is a plain pointer, while the directory's Entries own the child. Growing that vector
  // moves the shared pointers but not the nodes, so the link stays valid.
  node->Parent = &directory;
  Stamp(*node);
  for (auto& slot : directory.Entries) {
    if (!slot) {
      slot = node;
      return node;
    }
  }
  directory.Entries.push_back(node);
  return node;
}

// Empties the slot instead of erasing it, so later entries keep their slot numbers, which find
// first stores in its transfer area. An open handle that shares the node keeps it alive after
// this.
void RemoveEntry(Node& directory, const Node* node) {
  for (auto& slot : directory.Entries)
    if (slot.get() == node) slot.reset();
}

// Changes the file's length and the drive's free clusters together, and returns the size reached,
// which is smaller than asked when space runs out. With 512-byte clusters, a 500-byte file and one
// free cluster, a wish for 1500 bytes ends at 1024 and no free cluster.
uint32_t Resize(Drive& drive, Node& file, uint32_t size) {
  const uint32_t cluster = drive.ClusterBytes();
  if (cluster) {
    const uint32_t have = drive.Clusters(uint32_t(file.Bytes.size()));
    const uint32_t need = drive.Clusters(size);
    if (need > have + drive.FreeClusters)
      size = uint32_t(std::min<uint64_t>(uint64_t(have + drive.FreeClusters) * cluster, 0xFFFFFFFFu));
    drive.FreeClusters = drive.FreeClusters + have - drive.Clusters(size);
  }
  file.Bytes.resize(size, '\0');
  return size;
}

}  // namespace sim

void SimSetClock(uint16_t date, uint16_t time) {
  M.Date = date;
  M.Time = time;
}

// Making a drive absent throws its contents away. Switching between ready and not ready keeps the
// tree, because the root is built just once, when there is none.
void SimSetDrive(char letter, SimDriveState state) {
  Drive& d = DriveNamed(letter);
  if (state == SimDriveState::Absent) {
    d = Drive{};
    return;
  }
  if (!d.Root) {
    d.Root = std::make_shared<Node>();
    d.Root->Directory = true;
    d.Root->Attributes = 0x10;
    d.Current = d.Root.get();
    SetDefaultSpace(d);
  }
  d.State = state;
}

void SimSetWriteProtected(char drive, bool on) { DriveNamed(drive).WriteProtected = on; }

void SimSetVolumeLabel(char drive, std::string_view label) {
  std::string upper(label.substr(0, 11));
  for (char& c : upper) c = Upper(c);
  DriveNamed(drive).Label = upper;
}

void SimSetCurrentDrive(char drive) { M.CurrentDrive = Upper(drive) - 'A'; }

// Sets the current directory of the drive the path names; the current drive itself stays as it
// was.
void SimSetCurrentDir(std::string_view path) {
  const Resolved r = ResolveForSetup(path);
  Node* node = r.Name.empty() ? r.Directory : r.Directory->Child(r.Name);
  if (!node || !node->Directory) throw std::invalid_argument("no directory " + std::string(path));
  M.Drives[r.Drive].Current = node;
}

// Looks for a sector size and a count per cluster that divide the wanted bytes exactly with at
// most 65535 clusters. For 1,000,000 bytes the sizes from 512 down to 128 fail, and 64-byte
// sectors with one per cluster give 15625.
void SimSetFreeBytes(char drive, uint32_t bytes) {
  Drive& d = DriveNamed(drive);
  constexpr uint16_t SectorSizes[] = {512, 1024, 2048, 4096, 256, 128, 64, 32, 16, 8, 4, 2, 1};
  for (const uint16_t sector : SectorSizes) {
    for (uint32_t perCluster = 1; perCluster <= 255; ++perCluster) {
      const uint32_t cluster = sector * perCluster;
      if (bytes % cluster || bytes / cluster > 0xFFFF) continue;
      d.BytesPerSector = sector;
      d.SectorsPerCluster = uint16_t(perCluster);
      d.FreeClusters = bytes / cluster;
      d.TotalClusters = 0xFFFF;
      return;
    }
  }
  // No exact answer: the nearest below, with clusters as small as the count allows.
  uint32_t perCluster = 1;
  while (bytes / (512u * perCluster) > 0xFFFF) perCluster *= 2;
  // Reached when nothing divides evenly. For 65537 bytes this gives 128 clusters of 512, so 65536
  // bytes are reported, one below the wish.
  d.BytesPerSector = 512;
  d.SectorsPerCluster = uint16_t(perCluster);
  d.FreeClusters = bytes / (512u * perCluster);
  d.TotalClusters = 0xFFFF;
}

void SimSetDiskSpace(char drive, DiskSpace space) {
  Drive& d = DriveNamed(drive);
  d.SectorsPerCluster = space.SectorsPerCluster;
  d.BytesPerSector = space.BytesPerSector;
  d.FreeClusters = space.FreeClusters;
  d.TotalClusters = space.TotalClusters;
}

uint32_t SimFreeBytes(char drive) {
  const Drive& d = DriveNamed(drive);
  const uint64_t bytes = uint64_t(d.ClusterBytes()) * d.FreeClusters;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

void SimSetDiskFullAfter(char drive, uint32_t bytes) { DriveNamed(drive).WriteBudget = bytes; }

void SimMakeDir(std::string_view path) { MakeDirs(path); }

void SimWriteFile(std::string_view path, std::string_view bytes, uint8_t attributes) {
  SimWriteFile(path, bytes, attributes, M.Date, M.Time);
}

void SimWriteFile(std::string_view path, std::string_view bytes, uint8_t attributes, uint16_t date, uint16_t time) {
  const size_t cut = path.find_last_of("\\/");
  // Creates the parent folders first. A separator at the very start or right after the colon marks
  // the root, which needs no creating.
  if (cut != std::string_view::npos && cut > 0 && path[cut - 1] != ':') MakeDirs(path.substr(0, cut));
  const Resolved r = ResolveForSetup(path);
  if (r.Name.empty()) throw std::invalid_argument("no file name in " + std::string(path));
  Node* node = r.Directory->Child(r.Name);
  if (node && node->Directory) throw std::invalid_argument("a directory is in the way: " + r.Canonical);
  if (!node) node = AddEntry(*r.Directory, r.Name, false).get();
  // An existing node is refilled in place, so open handles on it see the new bytes. The drive's
  // free cluster count is not touched.
  node->Bytes = std::string(bytes);
  node->Attributes = attributes;
  node->Date = date;
  node->Time = time;
}

void SimSetAttributes(std::string_view path, uint8_t attributes) {
  Node* node = FindNode(path);
  if (!node) throw std::out_of_range("nothing at " + std::string(path));
  // The directory bit is put back for a directory, so a test cannot make the attributes disagree
  // with the node's kind.
  node->Attributes = node->Directory ? uint8_t(attributes | 0x10) : attributes;
}

void SimSetStamp(std::string_view path, uint16_t date, uint16_t time) {
  Node* node = FindNode(path);
  if (!node) throw std::out_of_range("nothing at " + std::string(path));
  node->Date = date;
  node->Time = time;
}

std::optional<SimEntry> SimFind(std::string_view path) {
  const Node* node = FindNode(path);
  if (!node) return std::nullopt;
  return SimEntry{node->Directory, node->Attributes, node->Date, node->Time, node->Bytes};
}

bool SimFileExists(std::string_view path) {
  const Node* node = FindNode(path);
  return node && !node->Directory;
}

std::string SimFileBytes(std::string_view path) { return FindFile(path).Bytes; }

std::vector<std::string> SimDirNames(std::string_view path) {
  const Node* node = FindNode(path);
  if (!node || !node->Directory) throw std::out_of_range("no directory " + std::string(path));
  std::vector<std::string> names;
  for (const auto& entry : node->Entries)
    if (entry) names.push_back(entry->Name);
  return names;
}

std::string SimCurrentDir(char drive) {
  const Drive& d = DriveNamed(drive);
  if (!d.Current) return "";
  return CanonicalOf(d.Current, Upper(drive) - 'A');
}
