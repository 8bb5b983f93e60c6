#pragma once
// What the tests of the file stages share: the installer's build values put back before
// each test, generated file contents, and running a stage as the installer on the
// simulated PC.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/LittleEndian.h"
#include "installer/Built.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "tests/sim/SimPc.h"

namespace filestage {

// The installer's memory: prefix, image, stack and the largest heap.
constexpr uint32_t InstallerMemory = 49216;
constexpr uint32_t InstallerHeap = 34000;

// Deterministic bytes that do not compress.
inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = char(seed >> 23);
  }
  return bytes;
}

inline std::string Le32(uint32_t v) {
  std::string bytes;
  AppendLe32(bytes, v);
  return bytes;
}

inline std::string AsString(const void* bytes, size_t size) {
  return std::string(static_cast<const char*>(bytes), size);
}

inline const std::string Marker = AsString(Built.BlockMarker, BlockMarkerSize);

// Runs a body as the installer program; the program ends with exit code 0 after it.
inline SimRun RunAsInstaller(std::function<void()> body, uint32_t heap = InstallerHeap,
                             std::string_view path = "C:\\DOWNLOAD\\KELSW.EXE") {
  return SimRunProgram(path, {[body] {
                                PlatformStart();
                                body();
                                EndProgram(0);
                              },
                              InstallerMemory, heap});
}

// Deletes a file while setting up a test.
inline void RemoveFile(const std::string& path) {
  (void)SimRunProgram([path] {
    (void)DosDelete(path.c_str());
    DosTerminate(0);
  });
}

// A fresh machine and the build values as the installer ships them.
class FileStageTest : public testing::Test {
 protected:
  void SetUp() override {
    static const BuildValues shipped = Built;
    Built = shipped;
    SimReset();
  }
};

}  // namespace filestage
