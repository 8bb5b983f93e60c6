#pragma once
// The simulated PC's insides, shared by its source files.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/SimPc.h"

namespace sim {

struct Node {
  std::string Name;  // "NAME.EXT", upper case; "" for a root
  bool Directory = false;
  uint8_t Attributes = 0;
  uint16_t Date = 0;
  uint16_t Time = 0;
  std::string Bytes;
  Node* Parent = nullptr;
  std::vector<std::shared_ptr<Node>> Entries;  // directory slots; null is a deleted entry

  Node* Child(const std::string& name) const;
  std::string PathFromRoot() const;  // "SUB\\A.TXT", "" for the root
};

struct Drive {
  SimDriveState State = SimDriveState::Absent;
  std::shared_ptr<Node> Root;
  Node* Current = nullptr;
  uint16_t SectorsPerCluster = 0;
  uint16_t BytesPerSector = 0;
  uint32_t FreeClusters = 0;
  uint16_t TotalClusters = 0;
  bool WriteProtected = false;
  std::optional<uint32_t> WriteBudget;
  std::string Label;

  uint32_t ClusterBytes() const { return uint32_t(SectorsPerCluster) * BytesPerSector; }
  uint32_t Clusters(uint32_t size) const;  // clusters a file of this size takes
};

enum class Device { File, Console, Null };

// An open file (DOS's system file table entry), shared by the handles of parent and child.
struct OpenFile {
  Device Kind = Device::File;
  std::shared_ptr<Node> File;
  int Drive = 0;
  std::string Path;
  uint8_t Access = 0;
  uint32_t Position = 0;
  bool StampAtClose = false;  // written since opened or since its time was set
};

struct Process {
  std::string Path;
  std::string Tail;
  SimProgram Program;
  std::unique_ptr<uint64_t[]> Heap;
  uint16_t Prefix = 0;
  uint16_t Environment = 0;
  uint16_t FirstSegment = 0;  // memory from here on is this program's
  bool HooksInstalled = false;
  bool EverInstalled = false;
  bool BreakSeen = false;
  FindData DefaultArea{};
  FindData* Area = nullptr;
  std::array<std::shared_ptr<OpenFile>, 20> Handles;
};

struct FileFault {
  std::string Path;
  uint8_t Function;
  uint16_t Error;
};

struct CallFault {
  uint8_t Function;
  int Nth;
  uint16_t Error;
};

struct ShortTransfer {
  uint8_t Function;
  int Nth;
  uint16_t Bytes;
};

struct Machine {
  SimScreen Screen;
  int Bells = 0;
  bool TeletypeFill07 = false;
  bool ExecNameAsGiven = false;  // a child finds the name given to 4B00h behind its environment

  std::vector<SimBurst> Bursts;
  size_t Burst = 0;               // the burst being read
  size_t Key = 0;                 // the next entry in it
  bool FrontBreakRaised = false;  // the next entry is a Ctrl-Break whose INT 1Bh already ran
  std::vector<SimScreen> Snapshots;
  std::string ConsoleLine;  // a console line read but not yet handed out

  std::array<Drive, 26> Drives;
  int CurrentDrive = 2;
  uint16_t Date = 0;
  uint16_t Time = 0;

  std::map<std::string, SimProgram> Programs;
  uint32_t FreeMemory = 647168;
  std::vector<std::string> Environment;
  std::vector<std::unique_ptr<Process>> Processes;
  std::map<uint16_t, std::vector<uint8_t>> Memory;  // by segment
  uint16_t NextSegment = 0x0180;
  uint16_t ChildExit = 0;

  int HandleLimit = 15;
  std::vector<FileFault> FileFaults;
  std::vector<CallFault> CallFaults;
  std::vector<ShortTransfer> ShortTransfers;
  size_t BreakAtCall = 0;
  std::map<uint8_t, int> CallCounts;
  std::vector<SimCall> Trace;
  std::vector<SimProcessEnd> Children;
};

extern Machine M;

// A program's end, thrown by 4Ch and INT 23h and caught by whoever started it.
struct ProgramEnded {
  SimEnd End;
  uint8_t Code;
  uint8_t Type;
};

// The end of the whole run, caught only by SimRunProgram.
struct RunAborted {
  SimEnd End;
  std::string Detail;
};

// Screen.
void ResetScreen();
void Teletype(uint8_t c);

// Keyboard: the next key word for a program's read, 0000h after a Ctrl-Break.
uint16_t NextKey();
void ResetKeyboard();

// Processes.
Process* Current();  // throws std::logic_error outside a run
int Depth();
void DeliverBreak();
[[noreturn]] void CtrlC();
// Fails a call as the INT 24h hook does: AX = 150 + code for the program that hooked it.
DosResult Critical(uint8_t code);
DosResult Execute(const std::string& canonical, const uint8_t* tail, const std::string& given);

// Drives and paths.
void ResetDisks();
enum class Where { Ok, BadDrive, NotReady, BadPath };
struct Resolved {
  Where Status = Where::BadPath;
  int Drive = 0;
  Node* Directory = nullptr;  // the directory that holds Name (or is meant, when Name is "")
  std::string Name;           // last component as DOS stores it; "" when the path names a directory
  std::string Raw;            // last component as given, upper case
  bool Wildcards = false;
  bool Invalid = false;   // characters DOS does not allow in a name
  std::string Canonical;  // "C:\\SUB\\NAME"
};
Resolved Resolve(std::string_view path);
int DriveOf(std::string_view path);  // 0 = A:, -1 when the letter is not one
std::string CanonicalOf(const Node* node, int drive);
bool FitName(const std::string& name, std::string& fitted);  // 8.3, upper case; false when invalid
// FCB form: 11 characters, blank-padded, '*' spread to '?'.
std::string FcbForm(const std::string& name);
void Stamp(Node& node);
std::shared_ptr<Node> AddEntry(Node& directory, std::string name, bool isDirectory);
void RemoveEntry(Node& directory, const Node* node);
// Grows or cuts a file to 'size' as far as the drive's clusters allow; returns the size reached.
uint32_t Resize(Drive& drive, Node& file, uint32_t size);

}  // namespace sim
