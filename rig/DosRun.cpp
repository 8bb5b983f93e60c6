/*
 * Carries one program run from set-up to result. Callers add drives, files and keys; Run() then
 * writes the control file, builds the disk images, leaves the emulator to the subclass's Launch()
 * and reads back images and result file. It all happens in a temporary folder that the constructor
 * makes and the destructor normally removes. Each drive has a host folder, which is either mounted
 * itself or the source of an image. Once ran_ is set and an image is unpacked, Folder() and the
 * methods built on it answer with the files copied out.
 */
#include "rig/DosRun.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "rig/HostTools.h"

namespace fs = std::filesystem;

namespace {

char UpperLetter(char letter) { return char(std::toupper(uint8_t(letter))); }

// KEEP_DOS_RUNS=1 (or KEEP_DOSBOX_RUNS=1, its older name) keeps every run's folder.
bool KeepRunsAsked() {
  // Unset, empty and "0" all mean no; one of the two names with another value is enough.
  for (const char* name : {"KEEP_DOS_RUNS", "KEEP_DOSBOX_RUNS"})
    if (const char* keep = std::getenv(name); keep && *keep && std::strcmp(keep, "0") != 0) return true;
  return false;
}

}  // namespace

// The label goes into a folder name, so it is cut to 60 characters and whatever is not a letter,
// digit or hyphen becomes an underscore: "a b/c" gives a_b_c-XXXXXX. mkdtemp replaces the X's in
// the string itself, so pattern holds the real name only after the call.
DosRun::DosRun(std::string_view label, Dos dos, int timeoutSeconds) : dos_(dos), timeout_(timeoutSeconds) {
  result_.Dos = dos;
  std::string name;
  for (char c : label.substr(0, 60)) name += std::isalnum(uint8_t(c)) || c == '-' ? c : '_';
  const fs::path base = fs::temp_directory_path() / "dos-runs";
  fs::create_directories(base);
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + base.string());
  directory_ = pattern;
  fs::create_directories(directory_ / "home");
  fs::create_directories(RigFolder());
}

// A value in keep_ outranks the environment: true keeps the folder silently, false removes it.
// Removal takes an error_code because an exception must not leave a destructor.
DosRun::~DosRun() {
  if (keep_ && *keep_) return;
  if (!keep_ && KeepRunsAsked()) {
    std::fprintf(stderr, "%s run kept in %s\n", DosName(dos_), directory_.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

// Defaults for a DOS without special needs: each drive kind is accepted, the control data stays as
// it is, and the empty StartingImage makes BuildImages create a fresh image.
void DosRun::CheckDrive(char, Mount) const {}
void DosRun::Prepare(RigControl&) {}
fs::path DosRun::StartingImage(char) const { return {}; }
fs::path DosRun::ResultFile() const { return RigFolder() / "RIG.OUT"; }

const DosRun::Drive* DosRun::Find(char letter) const {
  const auto it = drives_.find(UpperLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

// CheckDrive may throw for a kind this DOS lacks, so it is asked before drives_[letter] creates an
// entry; a refused drive is then not listed.
DosRun::Drive& DosRun::AddDrive(char letter, Mount kind) {
  letter = UpperLetter(letter);
  if (letter < 'A' || letter > 'X' || letter == rigDrive_ || drives_.count(letter))
    throw std::invalid_argument(std::string("drive letter not free: ") + letter);
  CheckDrive(letter, kind);
  Drive& drive = drives_[letter];
  drive.Kind = kind;
  drive.Folder = directory_ / (kind == Mount::Image ? std::string(1, letter) + ".files" : std::string(1, letter));
  fs::create_directories(drive.Folder);
  return drive;
}

fs::path DosRun::HardDisk(char letter) {
  if (HardDiskMount() == Mount::HardDiskImage) return HardDiskImage(letter);
  return AddDrive(letter, Mount::HardDisk).Folder;
}

fs::path DosRun::HardDisk(char letter, unsigned freeMB) {
  Drive& drive = AddDrive(letter, Mount::HardDisk);
  drive.Size = freeMB;
  return drive.Folder;
}

fs::path DosRun::Floppy(char letter, unsigned freeKB) {
  if (freeKB > 32767) throw std::invalid_argument("floppy free space is a 16-bit cluster count");
  Drive& drive = AddDrive(letter, Mount::Floppy);
  drive.Size = freeKB;
  return drive.Folder;
}

fs::path DosRun::FloppyImage(char letter, unsigned imageKB, std::optional<uint32_t> freeBytes) {
  static constexpr unsigned Sizes[] = {360, 720, 1200, 1440, 2880};
  if (std::find(std::begin(Sizes), std::end(Sizes), imageKB) == std::end(Sizes))
    throw std::invalid_argument("not a floppy size: " + std::to_string(imageKB));
  Drive& drive = AddDrive(letter, Mount::Image);
  drive.Size = imageKB;
  drive.FreeBytes = freeBytes;
  return drive.Folder;
}

fs::path DosRun::HardDiskImage(char letter, unsigned imageMB) {
  if (imageMB < 8 || imageMB > 500) throw std::invalid_argument("hard-disk image size out of range");
  Drive& drive = AddDrive(letter, Mount::HardDiskImage);
  drive.Size = imageMB;
  return drive.Folder;
}

// Y is allowed here but not in AddDrive, so a rig drive on Y cannot collide with a run's drive.
void DosRun::RigDrive(char letter) {
  letter = UpperLetter(letter);
  if (drives_.count(letter) || letter < 'A' || letter > 'Y') throw std::invalid_argument("rig drive not free");
  rigDrive_ = letter;
}

void DosRun::ReadOnly(char letter, std::string_view dosPath) {
  const fs::path file = HostPath(letter, dosPath);
  if (!fs::is_regular_file(file)) throw std::invalid_argument("no file to make read-only: " + file.string());
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

fs::path DosRun::Folder(char letter) const {
  const Drive* drive = Find(letter);
  if (!drive) throw std::invalid_argument(std::string("no drive ") + letter);
  return ran_ && !drive->Unpacked.empty() ? drive->Unpacked : drive->Folder;
}

fs::path DosRun::ImageFile(char letter) const {
  return directory_ / (std::string(1, DiskOf(UpperLetter(letter))) + ".img");
}

std::vector<char> DosRun::VolumesOn(char disk) const {
  std::vector<char> volumes;
  for (const auto& [letter, drive] : drives_)
    if (drive.Kind == Mount::HardDiskImage && DiskOf(letter) == disk) volumes.push_back(letter);
  return volumes;
}

// The volume's place among those of its disk picks its start: with C and D on one disk, D is at
// index 1 and gets starts[1]. The search succeeds because VolumesOn selects by the same kind and
// disk as here. Other drives get 0, which MtoolsName takes as a diskette.
uint32_t DosRun::VolumeStart(char letter) const {
  letter = UpperLetter(letter);
  const Drive* drive = Find(letter);
  if (!drive || drive->Kind != Mount::HardDiskImage) return 0;
  const std::vector<char> volumes = VolumesOn(DiskOf(letter));
  std::vector<unsigned> sizes;
  for (char v : volumes) sizes.push_back(*drives_.at(v).Size);
  const std::vector<uint32_t> starts = rig::HardDiskVolumeStarts(sizes);
  return starts[size_t(std::find(volumes.begin(), volumes.end(), letter) - volumes.begin())];
}

std::string DosRun::MtoolsImage(char letter) const {
  return rig::ImageTools::MtoolsName(ImageFile(letter), VolumeStart(letter));
}

// Walks the path part by part, taking an existing entry's own spelling if it matches without
// regard to case, else the upper-case form. If only a folder Sub exists, "sub\a.txt" becomes
// Sub/A.TXT. Empty parts, as from a leading backslash, are skipped, and missing folders are no
// error, so Put and Write can create them afterwards.
fs::path DosRun::HostPath(char letter, std::string_view dosPath) const {
  fs::path path = Folder(letter);
  std::string_view rest = dosPath;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string part(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty()) continue;
    std::string name = rig::Upper(part);
    std::error_code ec;
    if (fs::is_directory(path, ec))
      for (const auto& entry : fs::directory_iterator(path, ec))
        if (rig::Upper(entry.path().filename().string()) == name) {
          name = entry.path().filename().string();
          break;
        }
    path /= name;
  }
  return path;
}

void DosRun::Put(char letter, std::string_view dosPath, const fs::path& hostFile) {
  if (!Find(letter)) HardDisk(letter);
  const fs::path target = HostPath(letter, dosPath);
  fs::create_directories(target.parent_path());
  fs::copy_file(hostFile, target, fs::copy_options::overwrite_existing);
}

void DosRun::Write(char letter, std::string_view dosPath, std::string_view bytes) {
  if (!Find(letter)) HardDisk(letter);
  const fs::path target = HostPath(letter, dosPath);
  fs::create_directories(target.parent_path());
  rig::WriteAll(target, bytes);
}

std::optional<std::string> DosRun::Read(char letter, std::string_view dosPath) const {
  const fs::path file = HostPath(letter, dosPath);
  if (!fs::is_regular_file(file)) return std::nullopt;
  return rig::ReadAll(file);
}

uint64_t DosRun::FreeBytesAfter(char letter) const {
  if (!ran_) throw std::logic_error("free bytes of an image are known after the run");
  return Tools().FreeBytes(MtoolsImage(letter));
}

void DosRun::StartIn(char drive, std::string_view directory) {
  startDrive_ = UpperLetter(drive);
  startDirectory_ = directory.empty() ? "\\" : std::string(directory);
}

// The blank is added only when there are arguments: "/X" gives the tail " /X", none gives an empty
// tail.
void DosRun::Program(std::string_view dosName, std::string_view arguments) {
  program_ = dosName;
  tail_ = arguments.empty() ? std::string() : " " + std::string(arguments);
}

void DosRun::RawTail(std::string_view tail) { tail_ = tail; }

void DosRun::Type(Burst burst) {
  if (burst.empty()) throw std::invalid_argument("empty burst");
  bursts_.push_back(std::move(burst));
}

void DosRun::SqueezeMemory(uint16_t paragraphs) {
  if (paragraphs == rigfile::NoSqueeze) throw std::invalid_argument("FFFFh paragraphs means no squeeze");
  squeeze_ = paragraphs;
}

int DosRun::SpawnHere(const std::vector<std::string>& args, std::function<bool()> finished, bool window) {
  return rig::Spawn(args, {.Directory = directory_,
                           .Log = directory_ / LogName(),
                           .Home = directory_ / "home",
                           .Finished = std::move(finished),
                           .Window = window});
}

void DosRun::BuildImages() {
  const rig::ImageTools tools = Tools();
  for (const auto& [letter, drive] : drives_) {
    if (!drive.IsImage()) continue;
    const fs::path image = ImageFile(letter);
    if (const fs::path start = StartingImage(letter); !start.empty()) {
      fs::copy_file(start, image, fs::copy_options::overwrite_existing);
      // copy_file takes over the source's permissions, and the steps below must be able to write
      // to the copy.
      fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
    } else if (drive.Kind == Mount::HardDiskImage) {
      // Made with the first of its volumes, then each filled.
      if (DiskOf(letter) != letter) continue;
      // The partition table needs the sizes of all volumes at once, so the disk's first letter
      // handles them together and the other letters are skipped.
      std::vector<unsigned> sizes;
      for (char volume : VolumesOn(letter)) sizes.push_back(*drives_.at(volume).Size);
      tools.MakeHardDisk(image, sizes);
      for (char volume : VolumesOn(letter)) tools.CopyIn(MtoolsImage(volume), drives_.at(volume).Folder);
      continue;
    } else {
      tools.MakeDiskette(image, *drive.Size);
    }
    tools.CopyIn(MtoolsImage(letter), drive.Folder);
    // This follows CopyIn because the filler's size depends on what the copied files leave free.
    if (drive.FreeBytes) tools.LeaveFree(image, *drive.FreeBytes);
  }
}

// Prepare may still change the control data, so RIG.CTL is written after it, and the rig's folder
// and the images must be complete before Launch() starts the emulator. ran_ is set ahead of these
// steps, so a run that throws halfway cannot be started again.
const RunResult& DosRun::Run() {
  if (ran_) throw std::logic_error("a run runs once");
  if (program_.empty()) throw std::logic_error("no program to run");
  ran_ = true;
  RigControl control{.Squeeze = squeeze_.value_or(rigfile::NoSqueeze),
                     .Options = uint16_t(keepScreen_ ? rigfile::KeepScreen : 0),
                     .Program = program_,
                     .Tail = tail_,
                     .ResultName = {},
                     .Bursts = bursts_};
  Prepare(control);
  control.ResultName = std::string(1, rigDrive_) + ":\\RIG.OUT";
  rig::WriteAll(RigFolder() / "RIG.CTL", ControlFileBytes(control));
  fs::copy_file(DOS_RIG_COM, RigFolder() / "RIG.COM", fs::copy_options::overwrite_existing);
  BuildImages();

  const auto start = std::chrono::steady_clock::now();
  Launch();
  result_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Text that Launch() left in Log is kept, behind the emulator's own output.
  result_.Log = rig::ReadAll(directory_ / LogName()) + result_.Log;

  const rig::ImageTools tools = Tools();
  for (auto& [letter, drive] : drives_) {
    if (!drive.IsImage()) continue;
    drive.Unpacked = directory_ / (std::string(1, letter) + ".after");
    tools.CopyOut(MtoolsImage(letter), drive.Unpacked);
  }
  // A usable result file outranks the exit status, so a run killed after RIG.OUT was complete
  // still counts. Without one, 124 is timeout's status for an expired limit and 137 is 128 + 9,
  // ended by SIGKILL.
  if (!ReadResultFile(ResultFile(), result_))
    result_.Outcome =
        result_.EmulatorStatus == 124 || result_.EmulatorStatus == 137 ? RunOutcome::TimedOut : RunOutcome::RigFailed;
  return result_;
}
