// One field of a distribution file's MZ header changed at a time, run as the user runs the
// file. Built once per DOS (dos_test): DOSBox, DOSBox-X, FreeDOS and MS-DOS.

#include <cstdio>
#include <functional>

#include "host/LittleEndian.h"
#include "tests/e2e/DamagedRun.h"
#include "tests/support/DosTest.h"

namespace {

using namespace e2e;

// One field of the MZ header that DOS acts on set to another value at a time: each ends with
// the damaged line, from the start-up check or from the file check, or with DOS refusing to
// load the file; never with a run, a blank screen or a hang. Only an entry point moved out
// of the first instructions cannot be answered: DOS then runs whatever lies there (the
// prefix's INT 20h, the middle of a function, memory that is not ours) before any code of
// ours, and the table lists those for the record (ctest -V).
struct HeaderCase {
  const char* Name;
  uint32_t At;                              // the field's offset in the header
  std::function<uint16_t(uint16_t)> Value;  // from the field's value as built
  Answer Gives;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }

uint16_t HeaderField(uint32_t at) { return ReadLe16(Dist().Bytes, at); }
std::function<uint16_t(uint16_t)> Set(uint16_t value) {
  return [value](uint16_t) { return value; };
}
std::function<uint16_t(uint16_t)> Plus(int delta) {
  return [delta](uint16_t built) { return uint16_t(built + delta); };
}
std::function<uint16_t(uint16_t)> Xor(uint16_t bits) {
  return [bits](uint16_t built) { return uint16_t(built ^ bits); };
}
// The other memory field as built.
std::function<uint16_t(uint16_t)> FieldAt(uint32_t at, int delta = 0) {
  return [at, delta](uint16_t) { return uint16_t(HeaderField(at) + delta); };
}

constexpr uint32_t LastPage = 2, Pages = 4, MinExtra = 10, MaxExtra = 12, InitialSs = 14, InitialSp = 16,
                   InitialIp = 20, InitialCs = 22;

// Where the loaders of DOSBox-X and the real kernels answer otherwise than DOSBox's: still the damaged
// line, by the other check.
struct Difference {
  Dos On;
  const char* Case;
  Answer Gives;
};
const Difference Differences[] = {
    {Dos::DosBoxX, "MaxExtra1", Answer::FileCheck},        // gives at least the minimum
    {Dos::FreeDos, "Pages0", Answer::FileCheck},           // loads an image of its own reckoning
    {Dos::FreeDos, "PagesFFFF", Answer::FileCheck},        // gives the largest block it has
    {Dos::FreeDos, "MinExtraFFFF", Answer::FileCheck},     // the same
    {Dos::FreeDos, "MaxExtra0", Answer::StartUpCheck},     // 0 is not "all there is": too little for the stack
    {Dos::MsDos, "Pages0", Answer::DosRefuses},            // error 0Bh: no image
    {Dos::MsDos, "PagesPastTheFile", Answer::DosRefuses},  // error 0Bh: more than the file holds
    // Measured on MS-DOS 4.00 under QEMU and recorded, not judged: our first instruction never
    // runs. The kernel enters a program by pushing the entry CS and IP on the program's stack
    // and returning far to them. Maximum 0 means "load high" to it: the image goes to the top
    // of the largest block, the stack top lies past the end of memory and the return reads
    // FFFF:FFFF. With SP 2 the two words straddle the segment's end; QEMU's real-mode far
    // return reads CS 64 KB above SS:0 instead of wrapping and runs the interrupt table (a
    // processor wraps, and the start-up check answers).
    {Dos::MsDos, "MaxExtra0", Answer::Anything},
    {Dos::MsDos, "Sp2", Answer::Anything},
    // The entry moved into the prefix: the bytes MS-DOS leaves in the command tail run
    // first, and the damaged line comes out behind some of our own code's bytes.
    {Dos::MsDos, "CsLess", Answer::Anything},
};
Answer Expected(const HeaderCase& c) {
  for (const Difference& d : Differences)
    if (d.On == TheDos && std::string(d.Case) == c.Name) return d.Gives;
  return c.Gives;
}

class DamagedHeaderE2eTest : public DosTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(DamagedHeaderE2eTest, EndsWithTheDamagedLineOrDosRefusing) {
  const HeaderCase& c = GetParam();
  std::string file = Dist().Bytes;
  const uint16_t value = c.Value(HeaderField(c.At));
  WriteLe16(file, c.At, value);
  auto run = NewRun();
  const Ran ran = RunDamaged(run, file, false, 20);
  const Answer expected = Expected(c);
  if (expected == Answer::Anything) {
    std::printf("header offset %u set to %04Xh: %s%s\n", unsigned(c.At), unsigned(value), ran.Gave.c_str(),
                ran.NothingWritten ? "" : ", and drive C: changed");
    return;
  }
  SCOPED_TRACE(ran.Describe);
  EXPECT_EQ(ran.Gave, AnswerName(expected)) << "header offset " << c.At << " set to " << value;
  EXPECT_TRUE(ran.NothingWritten);
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedHeaderE2eTest,
                         ::testing::Values(
                             // The image's size: a larger one loads part of the payload too (the file check); a
                             // smaller one cuts the image (the start-up check) or states more than memory holds.
                             HeaderCase{"LastPage0", LastPage, Set(0), Answer::FileCheck},
                             HeaderCase{"LastPage1", LastPage, Set(1), Answer::FileCheck},
                             HeaderCase{"LastPageLess", LastPage, Plus(-1), Answer::FileCheck},
                             HeaderCase{"LastPageMore", LastPage, Plus(1), Answer::FileCheck},
                             HeaderCase{"LastPage511", LastPage, Set(511), Answer::FileCheck},
                             HeaderCase{"LastPage512", LastPage, Set(512), Answer::FileCheck},
                             HeaderCase{"LastPageFFFF", LastPage, Set(0xFFFF), Answer::FileCheck},
                             HeaderCase{"Pages0", Pages, Set(0), Answer::StartUpCheck},
                             HeaderCase{"Pages1", Pages, Set(1), Answer::StartUpCheck},
                             HeaderCase{"PagesLess", Pages, Plus(-1), Answer::StartUpCheck},
                             HeaderCase{"PagesMore", Pages, Plus(1), Answer::FileCheck},
                             HeaderCase{"PagesPastTheFile", Pages, Plus(200), Answer::FileCheck},
                             HeaderCase{"PagesHighByte", Pages, Xor(0xFF00), Answer::DosRefuses},
                             HeaderCase{"PagesFFFF", Pages, Set(0xFFFF), Answer::DosRefuses},
                             // The memory asked for: a block too small for the stack (the start-up check), any other
                             // the file check, or DOS refusing what memory cannot hold.
                             HeaderCase{"MinExtra0", MinExtra, Set(0), Answer::FileCheck},
                             HeaderCase{"MinExtraLess", MinExtra, Plus(-1), Answer::FileCheck},
                             HeaderCase{"MinExtraMore", MinExtra, Plus(1), Answer::FileCheck},
                             HeaderCase{"MinExtraAboveMax", MinExtra, FieldAt(MaxExtra, 1), Answer::FileCheck},
                             HeaderCase{"MinExtraFFFF", MinExtra, Set(0xFFFF), Answer::DosRefuses},
                             HeaderCase{"MaxExtra0", MaxExtra, Set(0), Answer::FileCheck},
                             HeaderCase{"MaxExtra1", MaxExtra, Set(1), Answer::StartUpCheck},
                             HeaderCase{"MaxExtraBelowMin", MaxExtra, FieldAt(MinExtra, -1), Answer::FileCheck},
                             HeaderCase{"MaxExtraMin", MaxExtra, FieldAt(MinExtra), Answer::FileCheck},
                             HeaderCase{"MaxExtraLess", MaxExtra, Plus(-1), Answer::FileCheck},
                             HeaderCase{"MaxExtraMore", MaxExtra, Plus(1), Answer::FileCheck},
                             HeaderCase{"MaxExtraFFFF", MaxExtra, Set(0xFFFF), Answer::FileCheck},
                             // The stack: checked before anything is pushed.
                             HeaderCase{"Ss0", InitialSs, Set(0), Answer::StartUpCheck},
                             HeaderCase{"SsLess", InitialSs, Plus(-1), Answer::StartUpCheck},
                             HeaderCase{"SsMore", InitialSs, Plus(1), Answer::StartUpCheck},
                             HeaderCase{"SsLowByte", InitialSs, Xor(0x00FF), Answer::StartUpCheck},
                             HeaderCase{"SsHighByte", InitialSs, Xor(0xFF00), Answer::StartUpCheck},
                             HeaderCase{"SsFFFF", InitialSs, Set(0xFFFF), Answer::StartUpCheck},
                             HeaderCase{"Sp0", InitialSp, Set(0), Answer::StartUpCheck},
                             HeaderCase{"Sp2", InitialSp, Set(2), Answer::StartUpCheck},
                             HeaderCase{"Sp100", InitialSp, Set(0x100), Answer::StartUpCheck},
                             HeaderCase{"SpFFFE", InitialSp, Set(0xFFFE), Answer::StartUpCheck},
                             HeaderCase{"SpFFFF", InitialSp, Set(0xFFFF), Answer::StartUpCheck},
                             HeaderCase{"SpLess", InitialSp, Plus(-2), Answer::StartUpCheck},
                             HeaderCase{"SpMore", InitialSp, Plus(2), Answer::StartUpCheck},
                             HeaderCase{"SpOdd", InitialSp, Plus(1), Answer::StartUpCheck},
                             HeaderCase{"SpLowByte", InitialSp, Xor(0x00FF), Answer::StartUpCheck},
                             HeaderCase{"SpHighByte", InitialSp, Xor(0xFF00), Answer::StartUpCheck},
                             // The entry point: a step into the checks still runs every check; CS a few paragraphs
                             // off enters the first part further on or below it and meets the CS check.
                             HeaderCase{"Ip0", InitialIp, Set(0), Answer::Anything},
                             HeaderCase{"IpMore", InitialIp, Plus(1), Answer::FileCheck},
                             HeaderCase{"IpTwoMore", InitialIp, Plus(2), Answer::FileCheck},
                             HeaderCase{"IpLowByte", InitialIp, Xor(0x00FF), Answer::Anything},
                             HeaderCase{"IpHighByte", InitialIp, Xor(0xFF00), Answer::Anything},
                             HeaderCase{"IpFFFF", InitialIp, Set(0xFFFF), Answer::Anything},
                             HeaderCase{"Cs0", InitialCs, Set(0), Answer::Anything},
                             HeaderCase{"CsLess", InitialCs, Plus(-1), Answer::StartUpCheck},
                             HeaderCase{"CsMore", InitialCs, Plus(1), Answer::StartUpCheck},
                             HeaderCase{"CsLowByte", InitialCs, Xor(0x00FF), Answer::Anything},
                             HeaderCase{"CsHighByte", InitialCs, Xor(0xFF00), Answer::Anything},
                             HeaderCase{"CsFFFF", InitialCs, Set(0xFFFF), Answer::Anything}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
