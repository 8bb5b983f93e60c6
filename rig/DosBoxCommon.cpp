/*
 * Turns a run's drives into the DOS command lines that mount them, go to the start directory and
 * start the program, in the order in which they must run. DosBoxRun passes each line as a -c
 * argument. DosBoxXRun appends them to its configuration right after the device settings, whose
 * last line opens the [autoexec] section they belong in.
 */
#include "rig/DosBoxCommon.h"

#include <cctype>

namespace fs = std::filesystem;

std::vector<std::string> DosBoxCommonRun::Commands(bool relative, std::string_view rigProgram, bool windowed) const {
  auto where = [&](const fs::path& p) { return relative ? fs::relative(p, directory_).string() : p.string(); };
  std::vector<std::string> commands;
  for (const auto& [letter, drive] : drives_) {
    const std::string l(1, char(std::tolower(uint8_t(letter))));
    switch (drive.Kind) {
      case Mount::HardDisk:
        commands.push_back("mount " + l + " \"" + where(drive.Folder) + "\"" +
                           (drive.Size ? " -freesize " + std::to_string(*drive.Size) : ""));
        break;
      case Mount::Floppy:
        // Floppy() sets Size for each drive of this kind, so it is read without a test; a
        // hard-disk folder may have none.
        commands.push_back("mount " + l + " \"" + where(drive.Folder) + "\" -t floppy -freesize " +
                           std::to_string(*drive.Size));
        break;
      case Mount::Image:
        commands.push_back("imgmount " + l + " \"" + where(ImageFile(letter)) + "\" -t floppy");
        break;
      case Mount::HardDiskImage:
        commands.push_back("imgmount " + l + " \"" + where(ImageFile(letter)) + "\" -t hdd");
        break;
    }
  }
  if (!windowed)
    commands.push_back(std::string("mount ") + char(std::tolower(uint8_t(rigDrive_))) + " \"" + where(RigFolder()) +
                       "\"");
  // cd changes the directory of the current drive only, so the drive is switched first.
  commands.push_back(std::string(1, startDrive_) + ":");
  commands.push_back("cd " + startDirectory_);
  // In a window the program is the user's to answer, and the DOS prompt theirs afterwards.
  if (windowed) {
    // tail_ brings its own leading blank.
    commands.push_back(program_ + tail_);
    return commands;
  }
  const std::string r(1, rigDrive_);
  commands.push_back(r + ":\\" + std::string(rigProgram) + " " + r + ":\\RIG.CTL");
  commands.push_back("exit");
  return commands;
}

const char* const DosBoxDeviceSettings =
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[joystick]\njoysticktype=none\n"
    "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n"
    "[autoexec]\n";
