#include "EncodeInputs.h"

#include <string>

namespace {

// A 64-bit linear congruential generator, its high bits taken: the same numbers on every
// machine.
class Random {
 public:
  explicit Random(uint64_t seed) : State(seed) {}
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 32);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Small values far more often than large ones.
  uint32_t Skewed(uint32_t n) { return Below(Below(n) + 1); }

 private:
  uint64_t State;
};

}  // namespace

std::vector<uint8_t> BinaryLikeBytes(size_t size, uint64_t seed) {
  Random r(seed);
  // Instruction shapes: opcode bytes (often behind a register prefix), then operand bytes.
  struct Shape {
    std::vector<uint8_t> Opcode;
    unsigned Operand;
  };
  std::vector<Shape> shapes(600);
  for (Shape& s : shapes) {
    for (unsigned i = 0, length = 1 + r.Skewed(4); i < length; ++i)
      s.Opcode.push_back(static_cast<uint8_t>(i == 0 && r.Below(3) == 0 ? 0x48 + r.Below(8) : r.Next()));
    const unsigned operands[] = {0, 0, 1, 1, 4, 4, 2, 8};
    s.Operand = operands[r.Below(8)];
  }
  std::vector<uint32_t> constants(300);
  for (uint32_t& c : constants) c = r.Below(8) == 0 ? r.Next() : r.Skewed(256) * 8;
  std::vector<std::string> syllables;
  for (int i = 0; i < 200; ++i) {
    std::string s;
    for (unsigned k = 0, n = 2 + r.Below(4); k < n; ++k) s += "abcdefghijklmnopqrstuvwxyz_"[r.Below(27)];
    syllables.push_back(s);
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  auto put = [&](uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto instruction = [&] {
    const Shape& s = shapes[r.Skewed(static_cast<uint32_t>(shapes.size()))];
    out.insert(out.end(), s.Opcode.begin(), s.Opcode.end());
    if (s.Operand) put(constants[r.Skewed(static_cast<uint32_t>(constants.size()))], s.Operand);
  };
  // Runs of instructions that recur, as compilers emit the same sequences again and again.
  std::vector<std::vector<uint8_t>> runs(800);
  for (auto& run : runs) {
    for (unsigned n = 2 + r.Below(8); n > 0; --n) instruction();
    run.assign(out.begin(), out.end());
    out.clear();
  }
  uint64_t address = 0x400000 + r.Below(1 << 20);
  while (out.size() < size) {
    const uint32_t kind = r.Below(20);
    if (kind < 13) {
      // A function: keeps to a few runs of its own (its variables, its registers), now and
      // then another, a call or a lone instruction.
      const size_t stop = out.size() + 64 + r.Skewed(4000);
      put(0xE5894855u, 4);
      uint32_t own[24];
      for (uint32_t& o : own) o = r.Skewed(static_cast<uint32_t>(runs.size()));
      while (out.size() < stop) {
        const uint32_t what = r.Below(8);
        if (what < 6) {
          const auto& run = runs[what < 5 ? own[r.Skewed(24)] : r.Skewed(static_cast<uint32_t>(runs.size()))];
          out.insert(out.end(), run.begin(), run.end());
        } else if (what == 6) {
          out.push_back(0xE8);
          put(r.Below(1 << 16) - (1 << 15), 4);
        } else {
          instruction();
        }
      }
      put(0xC35D, 2);
      while (out.size() % 16) out.push_back(0x90);
    } else if (kind < 16) {  // names, each ending in a zero byte
      for (unsigned n = 20 + r.Below(200); n > 0; --n) {
        for (unsigned k = 0, parts = 1 + r.Below(4); k < parts; ++k) {
          const std::string& s = syllables[r.Skewed(static_cast<uint32_t>(syllables.size()))];
          out.insert(out.end(), s.begin(), s.end());
        }
        out.push_back(0);
      }
    } else if (kind < 19) {  // addresses
      for (unsigned n = 16 + r.Below(400); n > 0; --n) {
        address += 8 + 8 * r.Skewed(64);
        put(address, 8);
      }
    } else {  // padding
      out.insert(out.end(), 16 * (1 + r.Skewed(256)), 0);
    }
  }
  out.resize(size);
  return out;
}
