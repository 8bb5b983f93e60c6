// mzwrap: turns a linked tiny-model ELF image (code and data from offset 100h, then BSS)
// into a DOS MZ executable with CS = SS = the prefix segment, IP = 100h, no relocations.
//
//   mzwrap IN.elf OUT.EXE --stack BYTES [--min-extra PARAS] [--max-extra PARAS]
//          [--max-total BYTES] [--min-heap BYTES] [--max-heap BYTES] [--name NAME]
//
// The stack lies right above the BSS; the heap, if any, above the stack. The build fails
// when image, BSS and stack do not fit the 64 KB segment, when the minimum extra memory
// is smaller than BSS and stack need, or when the memory budget leaves too little heap.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/LittleEndian.h"

namespace {

constexpr uint32_t ImageBase = 0x100;
constexpr uint32_t HeaderSize = 32;
constexpr uint32_t PrefixSize = 256;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "mzwrap: %s\n", what.c_str());
  std::exit(1);
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) Fail("ELF file is truncated");
  return ReadLe32(b, at);
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) Fail("ELF file is truncated");
  return ReadLe16(b, at);
}
uint32_t Paragraphs(uint32_t bytes) { return (bytes + 15) / 16; }

struct Layout {
  std::vector<uint8_t> Image;      // bytes from offset 100h up to the end of the initialised data
  uint32_t MemoryEnd = ImageBase;  // end of BSS
};

// Collects the allocated sections: those with bits go into the image, the others
// (BSS) only extend the memory the program needs.
Layout ReadElf(const std::vector<uint8_t>& elf) {
  if (elf.size() < 52 || std::memcmp(elf.data(),
                                     "\x7f"
                                     "ELF\x01\x01",
                                     6) != 0)
    Fail("input is not a 32-bit little-endian ELF file");
  const uint32_t shoff = Get32(elf, 32);
  const uint16_t shentsize = Get16(elf, 46), shnum = Get16(elf, 48);
  Layout layout;
  for (uint16_t i = 0; i < shnum; ++i) {
    const size_t sh = shoff + size_t(i) * shentsize;
    const uint32_t type = Get32(elf, sh + 4), flags = Get32(elf, sh + 8);
    const uint32_t addr = Get32(elf, sh + 12), offset = Get32(elf, sh + 16);
    const uint32_t size = Get32(elf, sh + 20);
    const bool alloc = flags & 2;
    if (!alloc || size == 0) continue;
    if (addr < ImageBase) Fail("a section lies below offset 100h");
    if (uint64_t(addr) + size > layout.MemoryEnd) layout.MemoryEnd = addr + size;
    if (type == 8) continue;  // SHT_NOBITS
    if (uint64_t(offset) + size > elf.size()) Fail("a section runs past the end of the ELF file");
    const uint32_t end = addr + size - ImageBase;
    if (end > 0x10000) Fail("the image does not fit its 64 KB segment");
    if (layout.Image.size() < end) layout.Image.resize(end, 0);
    std::memcpy(layout.Image.data() + (addr - ImageBase), elf.data() + offset, size);
  }
  if (layout.Image.empty()) Fail("the ELF file holds no code");
  return layout;
}

uint32_t Number(const char* text, const char* option) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFul) Fail(std::string("bad value for ") + option + ": " + text);
  return uint32_t(v);
}

}  // namespace

const ToolDescription Tool = {
    "mzwrap",
    "IN.elf OUT.EXE --stack BYTES [OPTION...]",
    "Wraps a linked tiny-model image (code and data from offset 100h, then BSS) into a DOS MZ\n"
    "executable with CS = SS = the prefix segment, IP = 100h and no relocations. The stack lies\n"
    "above the BSS, the heap above the stack. Numbers may be decimal or 0x hexadecimal.\n",
    {{"stack", 0, "BYTES", "the stack's size"},
     {"min-extra", 0, "N", "minimum extra paragraphs (auto: what BSS and stack need)"},
     {"max-extra", 0, "N", "maximum extra paragraphs"},
     {"max-total", 0, "BYTES", "the most memory DOS may give the program, prefix included"},
     {"min-heap", 0, "BYTES", "fail when the heap can hold less"},
     {"max-heap", 0, "BYTES", "the heap's largest size"},
     {"name", 0, "NAME", "the program's name in messages"}}};

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() != 2) return UsageError(Tool, "an input and an output file are needed");
  if (!line.Value("stack")) return UsageError(Tool, "--stack is needed");
  const std::string input = line.Operands[0], output = line.Operands[1];
  const std::string name = line.Value("name").value_or(output);
  auto value = [&](const char* option, long fallback) -> long {
    const std::optional<std::string> given = line.Value(option);
    if (!given || *given == "auto") return fallback;
    return long(Number(given->c_str(), option));
  };
  const uint32_t stack = uint32_t(value("stack", 0)), minHeap = uint32_t(value("min-heap", 0));
  const long maxHeap = value("max-heap", -1);
  long minExtra = value("min-extra", -1), maxExtra = value("max-extra", -1);
  const long maxTotal = value("max-total", -1);

  const Result<FileBytes> elf = ReadFile(input, size_t(1) << 26);
  if (!elf) Fail(elf.Message());
  const Layout layout = ReadElf(*elf);

  // The image loads in whole paragraphs; the stack starts on a paragraph above the BSS.
  const uint32_t imageSize = uint32_t(layout.Image.size());
  const uint32_t loadParagraphs = Paragraphs(imageSize);
  const uint32_t stackBottom = (layout.MemoryEnd + 15) & ~15u;
  const uint32_t stackTop = stackBottom + stack;
  if (stackTop > 0xFFFE)
    Fail(name + ": image, BSS and a " + std::to_string(stack) + "-byte stack need " + std::to_string(stackTop) +
         " bytes of the 65,534-byte segment");
  const uint32_t needParagraphs = Paragraphs(stackTop - ImageBase) - loadParagraphs;
  if (minExtra < 0) minExtra = needParagraphs;
  if (uint32_t(minExtra) < needParagraphs)
    Fail(name + ": minimum extra memory of " + std::to_string(minExtra) + " paragraphs is below the " +
         std::to_string(needParagraphs) + " that BSS and stack need");
  if (maxTotal >= 0) {
    const long fixed = long(PrefixSize + loadParagraphs * 16);
    if (maxTotal < fixed + minExtra * 16)
      Fail(name + ": the memory budget of " + std::to_string(maxTotal) + " bytes is below the " +
           std::to_string(fixed + minExtra * 16) + " bytes that the program needs");
    const long budget = (maxTotal - fixed) / 16;
    maxExtra = maxExtra < 0 ? budget : std::min(maxExtra, budget);
  }
  if (maxHeap >= 0) {
    // The heap begins at the stack top, which the minimum extra memory just covers.
    const long heapCap = minExtra + maxHeap / 16;
    maxExtra = maxExtra < 0 ? heapCap : std::min(maxExtra, heapCap);
  }
  if (maxExtra < 0) maxExtra = minExtra;
  if (maxExtra > 0xFFFF) maxExtra = 0xFFFF;
  if (maxExtra < minExtra) Fail(name + ": maximum extra memory is below the minimum");

  // The heap runs from the stack top to the end of the block, within the segment.
  const uint64_t blockEnd = uint64_t(loadParagraphs + maxExtra) * 16 + PrefixSize;
  const uint32_t heap = uint32_t(std::min<uint64_t>(blockEnd, 0x10000) - stackTop);
  if (heap < minHeap)
    Fail(name + ": the heap can hold only " + std::to_string(heap) + " bytes, below the " + std::to_string(minHeap) +
         " required");

  std::vector<uint8_t> exe(HeaderSize, 0);
  const uint32_t fileSize = HeaderSize + imageSize;
  exe[0] = 'M';
  exe[1] = 'Z';
  WriteLe16(exe, 2, fileSize % 512);
  WriteLe16(exe, 4, (fileSize + 511) / 512);
  WriteLe16(exe, 6, 0);  // relocations
  WriteLe16(exe, 8, HeaderSize / 16);
  WriteLe16(exe, 10, uint32_t(minExtra));
  WriteLe16(exe, 12, uint32_t(maxExtra));
  WriteLe16(exe, 14, 0xFFF0);  // SS: the prefix segment
  WriteLe16(exe, 16, stackTop);
  WriteLe16(exe, 20, ImageBase);  // IP
  WriteLe16(exe, 22, 0xFFF0);     // CS: the prefix segment
  WriteLe16(exe, 24, 0x1E);       // relocation table offset (empty)
  exe.insert(exe.end(), layout.Image.begin(), layout.Image.end());

  if (const Status written = WriteFile(output, exe); !written) Fail(written.Message());

  // The file's size first: the build report counts the whole file, header included.
  std::printf("%s: %u bytes (MZ header %u + image %u), BSS %u, stack %u, heap up to %u; memory %u to %lu bytes\n",
              name.c_str(), fileSize, HeaderSize, imageSize, layout.MemoryEnd - ImageBase - imageSize, stack, heap,
              PrefixSize + (loadParagraphs + uint32_t(minExtra)) * 16, PrefixSize + (loadParagraphs + maxExtra) * 16ul);
  return 0;
}
