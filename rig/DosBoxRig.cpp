/*
 * Runs a DOS program under an emulator, feeds it scripted keys and reports its exit, its screens
 * and the files it left. Callers first declare drives, files, the program and key bursts. Run then
 * writes the key script RIG.CTL, packs image drives, spawns the emulator and parses the RIG.OUT
 * file that the rig leaves behind. Drive folders are the shared state: they are the source before
 * the run, while image drives are read afterwards from an unpacked copy. An object runs once, and
 * its files live in one temporary folder that the destructor removes unless it is to be kept.
 */
#include "rig/DosBoxRig.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "host/ProgramOnPath.h"
#include "rig/DosBoxX.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The result file RIG.COM writes: a 32-byte header, the final screen, the snapshots.
// Screens are 4000 bytes of cells, then cursor column, row, video mode, active page.
constexpr size_t HeaderSize = 32;
// A file with n snapshots is therefore 32 + 4004 * (1 + n) bytes long, for example 12044 with two
// snapshots. Both the completeness test in Run and ReadResultFile count on this.
constexpr size_t ScreenSize = 4004;
// Bits of header byte 9. Several can be set together, so they are tested as masks.
constexpr uint8_t FlagOutOfKeys = 1, FlagInDosRead = 2, FlagDefaultCtrlC = 4;
// Upper limit for the whole RIG.CTL file. A burst costs two bytes for its count and two for each
// key.
constexpr size_t ControlMax = 16384;

// Low byte first: the bytes 34 12 read as 1234h. The casts to uint8_t keep a char above 7Fh from
// being sign-extended into the high byte. The caller must make sure that at + 1 lies inside the
// string.
uint16_t Word(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

void PutWord(std::string& bytes, uint16_t value) {
  bytes += char(value & 0xFF);
  bytes += char(value >> 8);
}

// One length byte, then the text without a terminator: "ab" becomes 02 61 62. Since the length has
// a single byte, max must not go beyond 255.
void PutCounted(std::string& bytes, std::string_view text, size_t max, const char* what) {
  if (text.size() > max) throw std::invalid_argument(std::string(what) + " too long: " + std::string(text));
  bytes += char(text.size());
  bytes += text;
}

// The caller must have checked that ScreenSize bytes follow from 'at'; nothing is checked here.
DosScreen ScreenAt(const std::string& bytes, size_t at) {
  DosScreen screen;
  std::copy_n(bytes.begin() + at, screen.Cells.size(), screen.Cells.begin());
  screen.CursorColumn = uint8_t(bytes[at + 4000]);
  screen.CursorRow = uint8_t(bytes[at + 4001]);
  screen.VideoMode = uint8_t(bytes[at + 4002]);
  screen.Page = uint8_t(bytes[at + 4003]);
  return screen;
}

// A file that is missing or cannot be opened gives an empty string, not an error. ReadResultFile
// relies on that and sees such a file as too short.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  return upper;
}

// The environment for DOSBox and the tools: no DOSBOX_* overrides, our HOME, and no display
// unless DOSBox is to open a window there.
std::vector<std::string> ChildEnvironment(const fs::path& home, bool window) {
  std::vector<std::string> env;
  bool authority = false;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    // HOME, TZ and the SDL drivers are set anew below, so the inherited entries must go or a name
    // would appear twice.
    if (entry.starts_with("DOSBOX_") || entry.starts_with("HOME=") || (!window && entry.starts_with("DISPLAY=")) ||
        entry.starts_with("SDL_") || entry.starts_with("TZ=") || entry.starts_with("MTOOLS"))
      continue;
    // A cookie path the user has set himself wins over the one derived from the old HOME below.
    authority |= entry.starts_with("XAUTHORITY=");
    env.emplace_back(entry);
  }
  // The X server's cookie stays reachable with our HOME.
  if (const char* userHome = std::getenv("HOME"); window && !authority && userHome)
    env.push_back("XAUTHORITY=" + (fs::path(userHome) / ".Xauthority").string());
  env.push_back("HOME=" + home.string());
  // A window on X or nothing (SDL would else fall back to drawing in the terminal).
  env.push_back(window ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("TZ=UTC0");
  env.push_back("MTOOLS_SKIP_CHECK=1");
  return env;
}

// Runs a program (found on PATH) in 'directory' with output appended to 'log'; returns its
// exit code, or 128 + signal. When 'finished' has said true for two seconds and the program
// still runs, its process group is killed.
int Spawn(const std::vector<std::string>& args, const fs::path& directory, const fs::path& log,
          const fs::path& home, const std::function<bool()>& finished = {}, bool window = false) {
  // Both pointer arrays are complete before the fork, so the child has nothing left to build
  // before exec. They point into args and env, which must stay unchanged until then.
  std::vector<std::string> env = ChildEnvironment(home, window);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = open("/dev/null", O_RDONLY);
    // 126 and 127 follow the shell's habit: could not be started, and not found. _exit rather than
    // exit keeps the child from flushing stdio buffers it shares with the parent by copy.
    if (fd < 0 || null < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first. Without it
  // kill(-pid) below could miss the group. If the child has already called exec, this call fails,
  // but then the child has set the group itself.
  setpgid(pid, pid);
  int status = 0;
  std::optional<std::chrono::steady_clock::time_point> finishedAt;
  while (true) {
    // Without 'finished' this blocks until the child ends. With it the loop polls about every 20
    // ms, and 'finished' is called on each round until it first says true.
    const pid_t done = waitpid(pid, &status, finished ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (done == 0) {
      if (!finishedAt && finished()) finishedAt = std::chrono::steady_clock::now();
      // The loop goes on after the kill, so the next waitpid still collects the child. The status
      // returned is then 128 + 9 = 137.
      if (finishedAt && std::chrono::steady_clock::now() - *finishedAt > std::chrono::seconds(2)) kill(-pid, SIGKILL);
      usleep(20000);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Free bytes on a FAT12 image, from its boot sector and first FAT.
uint32_t ImageFreeBytes(const fs::path& image, uint32_t* clusterBytes) {
  const std::string bytes = ReadAll(image);
  if (bytes.size() < 512) throw std::runtime_error("not a FAT image: " + image.string());
  // The offsets are those of the FAT boot sector. A usual 1440 KB diskette has 2880 sectors: less
  // 1 reserved, 2 * 9 for the FATs and 14 for the root directory, 2847 are left for data.
  const uint32_t sector = Word(bytes, 11), perCluster = uint8_t(bytes[13]), reserved = Word(bytes, 14);
  const uint32_t fats = uint8_t(bytes[16]), rootEntries = Word(bytes, 17), fatSectors = Word(bytes, 22);
  uint32_t total = Word(bytes, 19);
  // A zero 16-bit count means that the sector count is in the 32-bit field at offset 32.
  if (total == 0) total = Word(bytes, 32) | uint32_t(Word(bytes, 34)) << 16;
  // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, which is 14 sectors of
  // 512.
  const uint32_t rootSectors = (rootEntries * 32 + sector - 1) / sector;
  const uint32_t dataSectors = total - reserved - fats * fatSectors - rootSectors;
  const uint32_t clusters = dataSectors / perCluster;
  // FAT has 12-bit entries only below 4085 clusters; the loop below would misread wider ones.
  if (clusters >= 4085) throw std::runtime_error("not FAT12: " + image.string());
  const size_t fat = reserved * sector;
  uint32_t free = 0;
  // Data clusters are numbered from 2, so the last one is clusters + 1.
  for (uint32_t n = 2; n < clusters + 2; ++n) {
    // An entry takes one and a half bytes. Cluster 2 starts at byte 3 and is the low 12 bits of
    // that word; cluster 3 starts at byte 4 and is the high 12 bits.
    const uint16_t pair = Word(bytes, fat + n * 3 / 2);
    const uint16_t entry = n & 1 ? pair >> 4 : pair & 0xFFF;
    if (entry == 0) ++free;
  }
  if (clusterBytes) *clusterBytes = sector * perCluster;
  return free * sector * perCluster;
}

}  // namespace

const char* DosName(Dos dos) {
  switch (dos) {
    case Dos::DosBox: return "DOSBox";
    case Dos::DosBoxX: return "DOSBox-X";
    case Dos::FreeDos: return "FreeDOS";
  }
  // Reached only by a value outside the enumeration. Having no default case lets a compiler warn
  // when an enumerator is added.
  return "?";
}

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Exited: return "exited";
    case RunOutcome::ExecFailed: return "exec failed";
    case RunOutcome::OutOfKeys: return "out of keys";
    case RunOutcome::TimedOut: return "timed out";
    case RunOutcome::RigFailed: return "rig failed";
  }
  return "?";
}

std::string RunResult::Describe() const {
  char line[256];
  std::snprintf(line, sizeof line,
                "%s run: %s; exit code %u (type %u), exec AX %04X; %d bursts released, %d keys "
                "read, %d Ctrl-Break; DOSBox status %d, %.2f s\n",
                DosName(Dos), OutcomeName(Outcome), ExitCode(), TerminationType(), ExecError, BurstsReleased, KeysRead,
                BreaksRaised, DosBoxStatus, Seconds);
  std::string text = line;
  if (LargestFreeAfterSqueeze >= 0) {
    std::snprintf(line, sizeof line, "largest free block after the squeeze: %04Xh paragraphs\n",
                  unsigned(LargestFreeAfterSqueeze));
    text += line;
  }
  if (Outcome == RunOutcome::TimedOut || Outcome == RunOutcome::RigFailed) {
    text += "DOSBox output (end):\n";
    text += Log.size() > 2000 ? Log.substr(Log.size() - 2000) : Log;
    // A timed-out run had no readable result file, so there is no screen to draw. RigFailed goes
    // on, because a readable file with a nonzero status gives that outcome along with a screen.
    if (Outcome == RunOutcome::TimedOut) return text;
  }
  text += "DOS screen:\n";
  text += RenderScreen(Screen, {.Colour = false, .RowNumbers = true, .Cursor = true});
  return text;
}

// Returns false for a file that is missing, too short, wrongly marked or of another format number,
// and leaves Outcome to the caller. The counters may already be overwritten when it returns false;
// Screen and Snapshots are not.
bool ReadResultFile(const fs::path& file, RunResult& result) {
  const std::string bytes = ReadAll(file);
  if (bytes.size() < HeaderSize + ScreenSize || bytes.compare(0, 4, "RIGR") != 0 || Word(bytes, 4) != 1)
    return false;
  const uint16_t status = Word(bytes, 6);
  const bool execCarry = bytes[8] != 0;
  const uint8_t flags = uint8_t(bytes[9]);
  const uint16_t execAx = Word(bytes, 10);
  result.ExitWord = Word(bytes, 12);
  result.BurstsReleased = Word(bytes, 14);
  result.KeysRead = Word(bytes, 16);
  result.BreaksRaised = Word(bytes, 20);
  // FFFFh stands for no squeeze and becomes -1, which makes Describe leave out its line. 0 is a
  // real value: no free block at all.
  result.LargestFreeAfterSqueeze = Word(bytes, 24) == 0xFFFF ? -1 : Word(bytes, 24);
  // The word is stored one higher than the value: 0 reads as -1 and 1 as 0.
  result.VectorsChanged = int(Word(bytes, 26)) - 1;
  result.BiosBreakFlag = uint8_t(bytes[28]);
  result.OutOfKeysInDosRead = flags & FlagInDosRead;
  result.DefaultCtrlC = flags & FlagDefaultCtrlC;
  // There is one snapshot per burst released, and all of them must be in the file before ScreenAt
  // reads them.
  if (bytes.size() < HeaderSize + ScreenSize * (1 + size_t(result.BurstsReleased))) return false;
  result.Screen = ScreenAt(bytes, HeaderSize);
  result.Snapshots.clear();
  for (int i = 0; i < result.BurstsReleased; ++i)
    result.Snapshots.push_back(ScreenAt(bytes, HeaderSize + ScreenSize * (1 + size_t(i))));
  result.ExecError = execCarry ? execAx : 0;
  // The order ranks the outcomes: a failure of the rig hides a failed exec, and that hides running
  // out of keys.
  if (status != 0)
    result.Outcome = RunOutcome::RigFailed;
  else if (execCarry)
    result.Outcome = RunOutcome::ExecFailed;
  else if (flags & FlagOutOfKeys)
    result.Outcome = RunOutcome::OutOfKeys;
  else
    result.Outcome = RunOutcome::Exited;
  return true;
}

// Returns the reason why a run is impossible, or an empty string when nothing is missing.
std::string DosBoxMissing() {
  if (!fs::exists(DOSBOX_RIG_COM)) return "RIG.COM was not built (nasm missing?)";
  if (!ProgramOnPath("dosbox")) return "dosbox is not installed";
  if (!ProgramOnPath("timeout")) return "timeout is not installed";
  return {};
}

std::string DosMissing(Dos dos) {
  if (dos == Dos::DosBox) return DosBoxMissing();
  // RIG.COM is needed here too, since Run copies it into the rig folder for every kind of DOS.
  if (!fs::exists(DOSBOX_RIG_COM)) return "RIG.COM was not built (nasm missing?)";
  return dos == Dos::FreeDos ? FreeDosMissing() : DosBoxXMissing();
}

DosBoxRun::DosBoxRun(std::string_view label, Dos dos) : dos_(dos) {
  result_.Dos = dos;
  if (dos == Dos::FreeDos) timeout_ = 60;
  std::string name;
  // The label becomes part of a folder name, so it is cut to 60 characters and the rest of its
  // punctuation is replaced: "copy a/b" gives copy_a_b.
  for (char c : label.substr(0, 60)) name += std::isalnum(uint8_t(c)) || c == '-' ? c : '_';
  const fs::path base = fs::temp_directory_path() / "dosbox-runs";
  fs::create_directories(base);
  std::string pattern = (base / (name + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so 'pattern' holds the real folder name from here on.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + base.string());
  directory_ = pattern;
  fs::create_directories(directory_ / "home");
  fs::create_directories(directory_ / "rig");
}

DosBoxRun::~DosBoxRun() {
  // A choice made on the object beats the environment in both directions: with keep_ set to false
  // the folder goes even if KEEP_DOSBOX_RUNS is set. An empty variable or "0" counts as not set.
  if (keep_ && *keep_) return;
  const char* keep = std::getenv("KEEP_DOSBOX_RUNS");
  if (!keep_ && keep && *keep && std::strcmp(keep, "0") != 0) {
    std::fprintf(stderr, "DOSBox run kept in %s\n", directory_.c_str());
    return;
  }
  // The error code form does not throw on a failed removal, as a destructor must not.
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

// Registers a drive and makes its empty host folder; every kind of drive goes through here.
// Letters end at X, so Y is never one of these drives and FreeDosSetUp can park the rig's letter
// there.
DosBoxRun::Drive& DosBoxRun::AddDrive(char letter, Mount kind) {
  letter = char(std::toupper(uint8_t(letter)));
  if (letter < 'A' || letter > 'X' || letter == rigDrive_ || drives_.count(letter))
    throw std::invalid_argument(std::string("drive letter not free: ") + letter);
  // The first comparison demands a diskette image exactly for A: and B:. A hard-disk image as A:
  // gives true != false and throws; as C: it gives false != false and passes.
  if (dos_ == Dos::FreeDos && ((letter <= 'B') != (kind == Mount::Image) || letter > 'F' ||
                               (kind != Mount::Image && kind != Mount::HardDiskImage)))
    throw std::invalid_argument(std::string("FreeDOS has diskette images in A: and B:, hard-disk images in C: to F:, not ") + letter);
  Drive& drive = drives_[letter];
  drive.Kind = kind;
  drive.Folder = directory_ / (kind == Mount::Image ? std::string(1, letter) + ".files" : std::string(1, letter));
  fs::create_directories(drive.Folder);
  return drive;
}

fs::path DosBoxRun::HardDisk(char letter, std::optional<unsigned> freeMB) {
  // FreeDOS cannot mount a host folder, so the drive becomes an image of the default size and
  // freeMB has no effect.
  if (dos_ == Dos::FreeDos) return HardDiskImage(letter);
  Drive& drive = AddDrive(letter, Mount::HardDisk);
  drive.Size = freeMB;
  return drive.Folder;
}

fs::path DosBoxRun::Floppy(char letter, unsigned freeKB) {
  // 32767 KB are 65534 units of 512 bytes; one KB more would be 65536, which no longer fits 16
  // bits.
  if (freeKB > 32767) throw std::invalid_argument("floppy free space is a 16-bit cluster count");
  Drive& drive = AddDrive(letter, Mount::Floppy);
  drive.Size = freeKB;
  return drive.Folder;
}

fs::path DosBoxRun::FloppyImage(char letter, unsigned imageKB, std::optional<uint32_t> freeBytes) {
  static constexpr unsigned Sizes[] = {360, 720, 1200, 1440, 2880};
  if (std::find(std::begin(Sizes), std::end(Sizes), imageKB) == std::end(Sizes))
    throw std::invalid_argument("not a floppy size: " + std::to_string(imageKB));
  Drive& drive = AddDrive(letter, Mount::Image);
  drive.Size = imageKB;
  drive.FreeBytes = freeBytes;
  return drive.Folder;
}

fs::path DosBoxRun::HardDiskImage(char letter, unsigned imageMB) {
  if (dos_ == Dos::DosBox) throw std::logic_error("hard-disk images need DOSBox-X or FreeDOS");
  // The upper limit keeps the cylinder number within the 10 bits of a partition table entry: 500
  // MB make 1015 cylinders of 1008 sectors, and 1024 is the most that fits.
  if (imageMB < 8 || imageMB > 500) throw std::invalid_argument("hard-disk image size out of range");
  Drive& drive = AddDrive(letter, Mount::HardDiskImage);
  drive.Size = imageMB;
  return drive.Folder;
}

// The file must already be in the drive's folder. Only the host's write permission is taken away
// here; for an image drive BuildImage turns that into the DOS read-only attribute.
void DosBoxRun::ReadOnly(char letter, std::string_view dosPath) {
  const fs::path file = HostPath(letter, dosPath);
  if (!fs::is_regular_file(file)) throw std::invalid_argument("no file to make read-only: " + file.string());
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void DosBoxRun::WriteProtect(char letter) {
  if (dos_ != Dos::FreeDos) throw std::logic_error("write-protected diskettes need FreeDOS");
  const auto it = drives_.find(char(std::toupper(uint8_t(letter))));
  // The diskette has to be declared before this call. That goes for A: as well, which FreeDosSetUp
  // adds by itself only when the run starts.
  if (it == drives_.end() || it->second.Kind != Mount::Image) throw std::invalid_argument("no diskette to write-protect");
  it->second.WriteProtected = true;
}

void DosBoxRun::BadSector(char letter, uint32_t sector) {
  if (dos_ != Dos::FreeDos) throw std::logic_error("bad sectors need FreeDOS");
  const auto it = drives_.find(char(std::toupper(uint8_t(letter))));
  if (it == drives_.end()) throw std::invalid_argument(std::string("no drive ") + letter);
  it->second.BadSector = sector;
}

void DosBoxRun::Host(std::vector<std::string> monitorCommands) {
  if (dos_ != Dos::FreeDos) throw std::logic_error("host steps need FreeDOS");
  steps_.push_back({.HostWait = true, .Text = {}, .Commands = std::move(monitorCommands)});
  // The next burst typed gets the host key in front. Run refuses to start under FreeDOS while no
  // burst has followed.
  hostWaitNext_ = true;
}

void DosBoxRun::HostBeforeStart(std::vector<std::string> monitorCommands) {
  if (dos_ != Dos::FreeDos) throw std::logic_error("host steps need FreeDOS");
  if (!steps_.empty()) throw std::logic_error("the step before the start comes first");
  // No burst comes before this step, so it is announced by a flag in RIG.CTL and not by a host key
  // in a burst.
  steps_.push_back({.HostWait = true, .Text = {}, .Commands = std::move(monitorCommands)});
  hostBeforeStart_ = true;
}

void DosBoxRun::OnScreen(std::string_view text, std::vector<std::string> monitorCommands) {
  if (dos_ != Dos::FreeDos) throw std::logic_error("host steps need FreeDOS");
  steps_.push_back({.HostWait = false, .Text = std::string(text), .Commands = std::move(monitorCommands)});
}

void DosBoxRun::Cpu(std::string_view cputype) {
  if (dos_ != Dos::DosBoxX) throw std::logic_error("a processor type needs DOSBox-X");
  cpu_ = cputype;
}

fs::path DosBoxRun::Folder(char letter) const {
  const auto it = drives_.find(char(std::toupper(uint8_t(letter))));
  if (it == drives_.end()) throw std::invalid_argument(std::string("no drive ") + letter);
  // Mounted folders are changed in place and have one folder throughout. Images move over to their
  // unpacked copy, but only once Run has set it: while Run is still building images, this gives
  // the source folder.
  return ran_ && !it->second.Unpacked.empty() ? it->second.Unpacked : it->second.Folder;
}

fs::path DosBoxRun::ImageFile(char letter) const {
  return directory_ / (std::string(1, char(std::toupper(uint8_t(letter)))) + ".img");
}

// Finds the host file for a DOS path, in which case does not matter but on the host it does. Each
// part takes the spelling of an existing entry, or upper case if there is none: with a folder
// Docs, "docs\new.txt" gives Docs/NEW.TXT. The file need not exist.
fs::path DosBoxRun::HostPath(char letter, std::string_view dosPath) const {
  fs::path path = Folder(letter);
  std::string_view rest = dosPath;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string part(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // A leading, doubled or trailing separator gives an empty part, which is skipped.
    if (part.empty()) continue;
    std::string name = Upper(part);
    std::error_code ec;
    if (fs::is_directory(path, ec))
      for (const auto& entry : fs::directory_iterator(path, ec))
        if (Upper(entry.path().filename().string()) == name) {
          name = entry.path().filename().string();
          break;
        }
    path /= name;
  }
  return path;
}

void DosBoxRun::Put(char letter, std::string_view dosPath, const fs::path& hostFile) {
  // A drive not yet declared becomes a hard disk. This must come before HostPath, which throws for
  // an unknown letter.
  if (!drives_.count(char(std::toupper(uint8_t(letter))))) HardDisk(letter);
  const fs::path target = HostPath(letter, dosPath);
  fs::create_directories(target.parent_path());
  fs::copy_file(hostFile, target, fs::copy_options::overwrite_existing);
}

void DosBoxRun::Write(char letter, std::string_view dosPath, std::string_view bytes) {
  if (!drives_.count(char(std::toupper(uint8_t(letter))))) HardDisk(letter);
  const fs::path target = HostPath(letter, dosPath);
  fs::create_directories(target.parent_path());
  WriteAll(target, bytes);
}

std::optional<std::string> DosBoxRun::Read(char letter, std::string_view dosPath) const {
  const fs::path file = HostPath(letter, dosPath);
  // No value means there is no such file; an empty file gives an empty string.
  if (!fs::is_regular_file(file)) return std::nullopt;
  return ReadAll(file);
}

uint64_t DosBoxRun::FreeBytesAfter(char letter) const {
  if (!ran_) throw std::logic_error("free bytes of an image are known after the run");
  const fs::path listing = directory_ / "mdir.txt";
  // Spawn appends to its log, so an older listing would stay in front of the new one.
  fs::remove(listing);
  if (Spawn({"mdir", "-i", MtoolsImage(letter), "::"}, directory_, listing, directory_ / "home") != 0)
    throw std::runtime_error("mdir failed for drive " + std::string(1, letter) + ":\n" + ReadAll(listing));
  // The last line: "16 416 768 bytes free", thousands apart.
  const std::string text = ReadAll(listing);
  const size_t end = text.rfind(" bytes free");
  if (end == std::string::npos) throw std::runtime_error("no free space in mdir's listing:\n" + text);
  // The number is read from its last digit to its first with a growing scale, skipping the spaces:
  // 8, then 68, then 768, up to 16416768. The first character that is neither digit nor space ends
  // it.
  uint64_t free = 0, scale = 1;
  for (size_t at = end; at-- > 0 && (std::isdigit(uint8_t(text[at])) || text[at] == ' ');)
    if (text[at] != ' ') {
      free += uint64_t(text[at] - '0') * scale;
      scale *= 10;
    }
  return free;
}

void DosBoxRun::StartIn(char drive, std::string_view directory) {
  startDrive_ = char(std::toupper(uint8_t(drive)));
  startDirectory_ = directory.empty() ? "\\" : std::string(directory);
}

void DosBoxRun::Program(std::string_view dosName, std::string_view arguments) {
  program_ = dosName;
  // DOS passes a command tail with the space that separates it from the program name, so it is
  // added here.
  tail_ = arguments.empty() ? std::string() : " " + std::string(arguments);
}

// Takes the tail as it is, without a leading space. Call it after Program, which sets the tail
// anew.
void DosBoxRun::RawTail(std::string_view tail) { tail_ = tail; }

void DosBoxRun::Type(Burst burst) {
  if (burst.empty()) throw std::invalid_argument("empty burst");
  // The host key goes in as the first key of the burst, so the host's step comes before the keys
  // that depend on it.
  if (hostWaitNext_) burst.insert(burst.begin(), FreeDosHostKey);
  hostWaitNext_ = false;
  bursts_.push_back(std::move(burst));
}

void DosBoxRun::SqueezeMemory(uint16_t paragraphs) {
  if (paragraphs == 0xFFFF) throw std::invalid_argument("FFFFh paragraphs means no squeeze");
  squeeze_ = paragraphs;
}

void DosBoxRun::RigDrive(char letter) {
  letter = char(std::toupper(uint8_t(letter)));
  // Checks the drives declared so far; AddDrive refuses this letter to later ones. Under FreeDOS
  // the choice does not last, as FreeDosSetUp picks the letter itself.
  if (drives_.count(letter) || letter < 'A' || letter > 'Y') throw std::invalid_argument("rig drive not free");
  rigDrive_ = letter;
}

// Makes the image, copies the drive's folder into it, sets the read-only attributes and last of
// all fills it up. The filler has to come last because its size is taken from the space the files
// have left.
void DosBoxRun::BuildImage(char letter, const Drive& drive) {
  const fs::path image = ImageFile(letter);
  const fs::path log = directory_ / "tools.log";
  const fs::path home = directory_ / "home";
  auto tool = [&](std::vector<std::string> args) {
    if (Spawn(args, directory_, log, home) != 0)
      throw std::runtime_error(args[0] + " failed for drive " + letter + ":\n" + ReadAll(log));
  };
  if (drive.Kind == Mount::HardDiskImage) {
    // One FAT16 partition from sector 63 of a disk with 16 heads and 63 sectors a track.
    const uint32_t cylinders = *drive.Size * 1024u * 1024u / (16u * 63u * 512u);
    // Whole cylinders only: 16 MB give 32 of them, so the disk has 32256 sectors and the partition
    // the 32193 after the first track.
    const uint32_t total = cylinders * 16 * 63, first = 63, count = total - first;
    std::string mbr(512, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) mbr[at + i] = char(v >> (8 * i));
    };
    const uint32_t last = cylinders - 1;
    // The entry starts with the active mark and head 1, sector 1, cylinder 0, which is sector 63
    // of the disk. The type is 04h below 32 MB and 06h from there on. The end cylinder's two high
    // bits share a byte with the sector: for 1014 (3F6h) the last two bytes are FFh and F6h.
    const uint8_t entry[8] = {0x80, 1, 1, 0, uint8_t(count * 512ull < 32ull << 20 ? 0x04 : 0x06), 15,
                              uint8_t(63 | (last >> 8) << 6), uint8_t(last)};
    std::copy(std::begin(entry), std::end(entry), mbr.begin() + 0x1BE);
    put32(0x1BE + 8, first);
    put32(0x1BE + 12, count);
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    WriteAll(image, mbr);
    // The file has to reach full size before mkfs.fat formats the partition inside it. mkfs.fat
    // counts in blocks of 1 KB, hence count / 2 below.
    fs::resize_file(image, uint64_t(total) * 512);
    // The boot sector's geometry is the partition table's: FreeDOS reads by it.
    tool({"mkfs.fat", "-F", "16", "-g", "16/63", "-h", std::to_string(first), "--offset", std::to_string(first), "-i", "4B454C56",
          image.string(), std::to_string(count / 2)});
  } else if (dos_ == Dos::FreeDos && letter == 'A') {
    // The boot diskette is copied whole, so the size given for A: plays no part here.
    fs::copy_file(FreeDosDiskette(), image, fs::copy_options::overwrite_existing);
    // The copy takes over the permissions of its source, and the tools below must be able to write
    // to it.
    fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  } else {
    tool({"mkfs.fat", "-C", "-F", "12", "-i", "4B454C56", image.string(), std::to_string(*drive.Size)});
  }
  const std::string mtoolsImage = MtoolsImage(letter);
  // Each top entry is copied with all that is below it. A name already on the disk, as can happen
  // on the boot diskette, is overwritten without a question, which nobody could answer with input
  // from /dev/null.
  for (const auto& entry : fs::directory_iterator(drive.Folder))
    tool({"mcopy", "-s", "-m", "-D", "o", "-i", mtoolsImage, entry.path().string(), "::/"});
  for (const auto& entry : fs::recursive_directory_iterator(drive.Folder))
    if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none)
      tool({"mattrib", "-i", mtoolsImage, "+r", "::/" + fs::relative(entry.path(), drive.Folder).generic_string()});
  if (!drive.FreeBytes) return;
  uint32_t cluster = 0;
  const uint32_t free = ImageFreeBytes(image, &cluster);
  if (*drive.FreeBytes > free)
    throw std::invalid_argument("drive " + std::string(1, letter) + ": only " + std::to_string(free) + " bytes free");
  // Rounded down to whole clusters, so at least the bytes asked for stay free. With 1457664 free,
  // 1000000 wanted and clusters of 512, the filler is 457216 bytes and 1000448 stay free.
  const uint32_t filler = (free - *drive.FreeBytes) / cluster * cluster;
  if (filler == 0) return;
  const fs::path file = directory_ / "FILLER.SYS";
  WriteAll(file, std::string(filler, '\0'));
  // The plain image path is enough here: only FloppyImage sets FreeBytes, and a diskette has no
  // partition to skip.
  tool({"mcopy", "-i", image.string(), file.string(), "::/FILLER.SYS"});
  tool({"mattrib", "-i", image.string(), "+h", "+s", "+r", "::/FILLER.SYS"});
  fs::remove(file);
}

std::string DosBoxRun::MtoolsImage(char letter) const {
  const auto it = drives_.find(char(std::toupper(uint8_t(letter))));
  const bool partitioned = it != drives_.end() && it->second.Kind == Mount::HardDiskImage;
  // mtools takes a byte offset after @@. The partition begins at sector 63, so that is 32256.
  return ImageFile(letter).string() + (partitioned ? "@@" + std::to_string(63 * 512) : "");
}

// The commands DOSBox and DOSBox-X carry out in turn: mounts first, then the start directory, then
// the program. FreeDOS gets its counterpart in AUTOEXEC.BAT from FreeDosSetUp.
std::vector<std::string> DosBoxRun::Commands(bool windowed) const {
  // DOSBox-X sees the run's folder as its own current directory: relative names.
  const bool x = dos_ == Dos::DosBoxX;
  auto where = [&](const fs::path& p) { return x ? fs::relative(p, directory_).string() : p.string(); };
  std::vector<std::string> commands;
  for (const auto& [letter, drive] : drives_) {
    const char l = char(std::tolower(uint8_t(letter)));
    switch (drive.Kind) {
      case Mount::HardDisk:
        commands.push_back(std::string("mount ") + l + " \"" + where(drive.Folder) + "\"" +
                           (drive.Size ? " -freesize " + std::to_string(*drive.Size) : ""));
        break;
      case Mount::Floppy:
        commands.push_back(std::string("mount ") + l + " \"" + where(drive.Folder) + "\" -t floppy -freesize " +
                           std::to_string(*drive.Size));
        break;
      case Mount::Image:
        commands.push_back(std::string("imgmount ") + l + " \"" + where(ImageFile(letter)) + "\" -t floppy");
        break;
      case Mount::HardDiskImage:
        commands.push_back(std::string("imgmount ") + l + " \"" + where(ImageFile(letter)) + "\" -t hdd");
        break;
    }
  }
  if (!windowed)
    commands.push_back(std::string("mount ") + char(std::tolower(uint8_t(rigDrive_))) + " \"" +
                       where(directory_ / "rig") + "\"");
  commands.push_back(std::string(1, startDrive_) + ":");
  commands.push_back("cd " + startDirectory_);
  // In a window the program is the user's to answer, and the DOS prompt theirs afterwards.
  if (windowed) {
    commands.push_back(program_ + tail_);
    return commands;
  }
  // Full paths, because the current drive and directory are by now those meant for the program.
  const char* rig = x && DosBoxXBefore386(cpu_) ? ":\\RIG86.COM " : ":\\RIG.COM ";
  commands.push_back(std::string(1, rigDrive_) + rig + rigDrive_ + ":\\RIG.CTL");
  commands.push_back("exit");
  return commands;
}

// Must run before Run writes RIG.CTL and builds the images: it settles the rig's drive letter,
// which goes into the result name, and puts AUTOEXEC.BAT into the folder of A: before that is
// packed.
FreeDosJob DosBoxRun::FreeDosSetUp() {
  if (hostWaitNext_) throw std::logic_error("a host step needs a burst after it");
  if (!drives_.count('A')) FloppyImage('A');
  // 'next' moves on only at C: and above. C: and D: pass and leave it at E; C: and E: throw, as D
  // was due. After the loop it is the letter behind the last hard disk.
  char next = 'C';
  for (const auto& [letter, drive] : drives_)
    if (letter >= 'C' && letter != next++) throw std::invalid_argument("FreeDOS hard disks go from C: without a gap");
  // The rig's disk: after the run's hard disks, as FreeDOS names them.
  rigDrive_ = 'Y';
  // AddDrive refuses the rig's own letter, hence the move to Y just before. With C: to F: all in
  // use, 'next' is G and AddDrive throws, so a run has room for three hard disks besides the
  // rig's.
  Drive& rig = AddDrive(next, Mount::HardDiskImage);
  // The folder AddDrive has just made is dropped for the shared rig folder, where Run puts RIG.CTL
  // and RIG.COM for BuildImage to pack.
  fs::remove(rig.Folder);
  rig.Folder = directory_ / "rig";
  rig.Size = 16;
  rigDrive_ = next;
  const std::string r(1, next);
  WriteAll(rig.Folder / "QUIT.COM", FreeDosQuitCom());
  std::vector<std::string> lines = dosLines_;
  lines.push_back(std::string(1, startDrive_) + ":");
  lines.push_back("CD " + startDirectory_);
  lines.push_back(r + ":\\RIG.COM " + r + ":\\RIG.CTL");
  lines.push_back(r + ":\\QUIT.COM");
  WriteAll(drives_['A'].Folder / "AUTOEXEC.BAT", FreeDosAutoexec(lines));

  FreeDosJob job;
  job.RunDirectory = directory_;
  job.Steps = steps_;
  job.Seconds = timeout_;
  // Hard disks are numbered apart from diskettes: A: and B: are 0 and 1, and C: starts again at 0.
  int ide = 0;
  for (const auto& [letter, drive] : drives_)
    job.Drives.push_back({.Index = letter <= 'B' ? letter - 'A' : ide++, .Floppy = letter <= 'B',
                          .Image = ImageFile(letter), .ReadOnly = drive.WriteProtected,
                          .BadSector = drive.BadSector});
  if (!drives_.count('B')) job.Drives.push_back({.Index = 1, .Floppy = true, .Image = {}, .ReadOnly = false, .BadSector = {}});
  return job;
}

// DOSBox's configuration for a run, sound and every other device off.
void DosBoxRun::WriteConfiguration(const std::string& cycles) const {
  WriteAll(directory_ / "dosbox.conf.rig",
           "[sdl]\noutput=surface\nfullscreen=false\nautolock=false\nwaitonerror=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
           "[cpu]\ncycles=" + cycles + "\n" + DeviceSettings);
}

// Runs the program without the rig: no key script, no result file and no time limit. It returns
// DOSBox's exit code when the user has closed it. Images are not unpacked afterwards, so Folder
// and Read still show what went in.
int DosBoxRun::RunInWindow() {
  if (ran_) throw std::logic_error("a DosBoxRun runs once");
  if (program_.empty()) throw std::logic_error("no program to run");
  if (dos_ != Dos::DosBox) throw std::logic_error("a run in a window uses DOSBox");
  ran_ = true;
  for (const auto& [letter, drive] : drives_)
    if (drive.Kind == Mount::Image || drive.Kind == Mount::HardDiskImage) BuildImage(letter, drive);
  // cycles=auto: a person types at it, and the host stays responsive.
  WriteConfiguration("auto");
  std::vector<std::string> args = {"dosbox", "-conf", (directory_ / "dosbox.conf.rig").string()};
  for (const auto& command : Commands(true)) {
    args.push_back("-c");
    args.push_back(command);
  }
  return Spawn(args, directory_, directory_ / "dosbox.log", directory_ / "home", {}, true);
}

const RunResult& DosBoxRun::Run() {
  if (ran_) throw std::logic_error("a DosBoxRun runs once");
  if (program_.empty()) throw std::logic_error("no program to run");
  // Set before the work begins, so a run that throws half-way cannot be started again on its
  // half-built folder.
  ran_ = true;
  std::optional<FreeDosJob> freeDos;
  if (dos_ == Dos::FreeDos) freeDos = FreeDosSetUp();

  std::string control = "RIGC";
  // FFFFh says that no squeeze was asked for, which is why SqueezeMemory refuses that value.
  PutWord(control, squeeze_.value_or(0xFFFF));
  PutWord(control, uint16_t((keepScreen_ ? 1 : 0) | (biosKeys_ ? 2 : 0) | (hostBeforeStart_ ? 4 : 0)));
  PutCounted(control, program_, 127, "program name");
  // DOS keeps 128 bytes for the tail. The count and the closing carriage return take two, which
  // leaves 126.
  PutCounted(control, tail_, 126, "command tail");
  PutCounted(control, std::string(1, rigDrive_) + ":\\RIG.OUT", 127, "result name");
  PutWord(control, uint16_t(bursts_.size()));
  // Each burst is its key count followed by the keys, all as words; a burst of three keys takes
  // eight bytes.
  for (const Burst& burst : bursts_) {
    PutWord(control, uint16_t(burst.size()));
    for (uint16_t key : burst) PutWord(control, key);
  }
  if (control.size() > ControlMax) throw std::invalid_argument("key script too long");
  const fs::path rig = directory_ / "rig";
  WriteAll(rig / "RIG.CTL", control);
  fs::copy_file(DOSBOX_RIG_COM, rig / "RIG.COM", fs::copy_options::overwrite_existing);
  if (dos_ == Dos::DosBoxX && DosBoxXBefore386(cpu_)) {
    if (!bursts_.empty()) throw std::logic_error("RIG86.COM (before the 386) has no key script");
    fs::copy_file(DOSBOXX_RIG86_COM, rig / "RIG86.COM", fs::copy_options::overwrite_existing);
  }

  // Only now, with RIG.CTL and RIG.COM in place: under FreeDOS the rig folder is itself packed
  // into an image here.
  for (const auto& [letter, drive] : drives_)
    if (drive.Kind == Mount::Image || drive.Kind == Mount::HardDiskImage) BuildImage(letter, drive);
  WriteConfiguration(cycles_);

  // timeout ends with 124 when the time is up, or 137 if it had to kill after three more seconds;
  // the outcome below is taken from these. This command line is for DOSBox alone and is replaced
  // for the other two.
  std::vector<std::string> args = {"timeout", "-k", "3", std::to_string(timeout_), "dosbox", "-conf",
                                   (directory_ / "dosbox.conf.rig").string()};
  for (const auto& command : Commands()) {
    args.push_back("-c");
    args.push_back(command);
  }
  if (dos_ == Dos::DosBoxX) {
    DosBoxXJob job;
    job.RunDirectory = directory_;
    job.Commands = Commands();
    job.Cpu = cpu_;
    job.DoneFile = "rig/RIG.OUT";
    job.Seconds = timeout_;
    // The paths are relative to the run's folder: the image file for an image drive, the folder
    // itself for a mounted one.
    for (const auto& [letter, drive] : drives_)
      job.Entries.push_back(fs::relative(drive.Kind == Mount::Image || drive.Kind == Mount::HardDiskImage
                                             ? ImageFile(letter) : drive.Folder, directory_).string());
    job.Entries.push_back("rig");
    args = DosBoxXPrepare(job);
  }
  std::optional<FreeDosDriver> driver;
  if (freeDos) {
    args = FreeDosCommandLine(*freeDos);
    driver.emplace(*freeDos);
  }
  const fs::path log = directory_ / "dosbox.log";
  const auto start = std::chrono::steady_clock::now();
  // DOSBox can hang after the rig is done (a program ended inside a DOS console read).
  const fs::path resultFile = rig / "RIG.OUT";
  // The header tells how many snapshots belong to the file, and the size must match exactly, so a
  // file still being written does not count as finished. Spawn then leaves the emulator two
  // seconds to end by itself.
  auto resultComplete = [&] {
    std::error_code ec;
    const auto size = fs::file_size(resultFile, ec);
    if (ec || size < HeaderSize + ScreenSize) return false;
    std::ifstream in(resultFile, std::ios::binary);
    char header[HeaderSize];
    if (!in.read(header, HeaderSize)) return false;
    const size_t snapshots = Word(std::string(header, HeaderSize), 14);
    return size == HeaderSize + ScreenSize * (1 + snapshots);
  };
  if (driver)
    result_.DosBoxStatus = Spawn(args, directory_, log, directory_ / "home", [&] {
      // The wait loop of Spawn is what drives the host steps. Saying false each time keeps the
      // polling going and Spawn from killing the emulator.
      driver->Poll();
      return false;
    });
  else
    result_.DosBoxStatus = Spawn(args, directory_, log, directory_ / "home", resultComplete);
  // DOSBox-X (WebAssembly) crashes now and then at start-up; the runner then leaves the
  // drives untouched and says so with status 3.
  for (int again = 0; dos_ == Dos::DosBoxX && result_.DosBoxStatus == 3 && again < 2; ++again)
    result_.DosBoxStatus = Spawn(args, directory_, log, directory_ / "home", resultComplete);
  result_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result_.Log = ReadAll(log);
  if (driver) {
    result_.Log += driver->Log();
    if (result_.DosBoxStatus != 1) result_.Log += "the screen a second before QEMU ended:\n" + driver->LastScreen();
    result_.HostStepsDone = int(driver->StepsDone());
  }

  // Brings the files back out of the images, the FreeDOS rig disk included. From here on Folder,
  // and with it HostPath and Read, gives the unpacked copy.
  for (auto& [letter, drive] : drives_) {
    if (drive.Kind != Mount::Image && drive.Kind != Mount::HardDiskImage) continue;
    drive.Unpacked = directory_ / (std::string(1, letter) + ".after");
    fs::create_directories(drive.Unpacked);
    Spawn({"mcopy", "-s", "-m", "-n", "-i", MtoolsImage(letter), "::/*", drive.Unpacked.string() + "/"},
          directory_, directory_ / "tools.log", directory_ / "home");
  }
  std::error_code noResult;
  // Under FreeDOS the result is on the rig's disk and is copied to where the other two leave it.
  // If it is not there the error is dropped, and ReadResultFile finds no file.
  if (freeDos) fs::copy_file(Folder(rigDrive_) / "RIG.OUT", resultFile, fs::copy_options::overwrite_existing, noResult);
  // A complete result file counts for more than the exit status: an emulator killed with 137 after
  // the rig was done still gets the outcome in the file. The status decides only when there is no
  // readable result.
  if (!ReadResultFile(resultFile, result_))
    result_.Outcome = result_.DosBoxStatus == 124 || result_.DosBoxStatus == 137 ? RunOutcome::TimedOut
                                                                                 : RunOutcome::RigFailed;
  return result_;
}
