#pragma once
// What the platform tests share: a fresh simulated PC per test, and a program body run
// after the platform's start-up on a cleared screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/sim/SimPc.h"

class PlatformFixture : public testing::Test {
 protected:
  void SetUp() override { SimReset(); }
};

// A program's body as it runs after the platform's start-up: attribute 15 on a cleared
// text screen, then the body, then exit code 0 unless the body ends the program first.
inline std::function<void()> OnClearedScreen(std::function<void()> body) {
  return [body] {
    PlatformStart();
    SetTextMode();
    SetTextAttribute(15);
    ClearScreen();
    body();
    EndProgram(0);
  };
}

// Runs the body as C:\TEST.EXE, on a cleared screen.
inline SimRun RunPlatform(std::function<void()> body, uint32_t heapSize = 34000) {
  return SimRunProgram("C:\\TEST.EXE", {OnClearedScreen(std::move(body)), 65536, heapSize});
}

template <uint8_t N>
std::string Str(const Text<N>& text) {
  return std::string(text.Chars, text.Length);
}

inline FileName Name(const std::string& s) { return FileName(s.c_str()); }
