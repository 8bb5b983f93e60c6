// realistic-product: writes a product folder with the real product's sizes, for building
// a distribution that meets what a real one meets (a KEL.EXE of 149,792 bytes whose marker
// lies past 64 KB, members and a payload larger than 64 KB) without having the real files.
//
//   realistic-product --from STAND-IN-DIR OUTPUT-DIR
//
// The texts begin with the stand-in's texts and go on with generated prose; the programs
// are DOS programs that print one line, followed by generated 16-bit code and data. The
// same input gives the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "layout/BuildValues.h"
#include "layout/DistributionLayout.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Member {
  const char* Name;
  uint32_t Size;
};
// The real product's files, in archive order.
constexpr Member Members[] = {{"DORVENAL.EXE", 9360}, {"README.KEL", 10796}, {"KEL.EXE", 149792}, {"KEL.HLP", 71188},
                              {"KEL.MNU", 705},       {"KEL.PCK", 516},      {"KEL.XQT", 366}};
constexpr uint32_t KelMarkerAt = 137410;        // the block marker's length byte
constexpr uint32_t KelSecondMarkerAt = 144654;  // the same seven bytes once more

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t state_;
};

// ---- Text ------------------------------------------------------------------------------

const char* const Words[] = {
    "file",    "files",  "directory", "drive",     "disk",        "name",    "names",  "list",      "screen",
    "key",     "keys",   "menu",      "command",   "commands",    "copy",    "move",   "delete",    "rename",
    "view",    "edit",   "tag",       "tagged",    "highlighted", "current", "window", "path",      "extension",
    "size",    "date",   "time",      "attribute", "archive",     "hidden",  "system", "read-only", "sort",
    "filter",  "find",   "tree",      "branch",    "program",     "text",    "line",   "lines",     "page",
    "column",  "row",    "status",    "message",   "question",    "answer",  "pick",   "help",      "topic",
    "index",   "F1",     "F2",        "F10",       "Esc",         "Enter",   "Tab",    "arrow",     "cursor",
    "bar",     "the",    "the",       "the",       "a",           "an",      "of",     "to",        "in",
    "on",      "for",    "with",      "from",      "and",         "or",      "not",    "each",      "every",
    "one",     "two",    "all",       "some",      "any",         "this",    "that",   "its",       "your",
    "you",     "it",     "KEL",       "DOS",       "shows",       "moves",   "copies", "keeps",     "asks",
    "runs",    "reads",  "writes",    "opens",     "closes",      "leaves",  "starts", "ends",      "marks",
    "selects", "turns",  "changes",   "stays",     "goes",        "first",   "last",   "next",      "earlier",
    "later",   "new",    "old",       "same",      "other",       "whole",   "empty",  "when",      "then",
    "after",   "before", "until",     "while",     "only",        "also",    "again",  "once",      "at",
    "is",      "are",    "was",       "be",        "can",         "may",     "must",   "does",      "has",
    "have",    "by",     "as",        "if",
};
constexpr size_t WordCount = sizeof Words / sizeof Words[0];

std::string Sentence(Random& r) {
  std::string s;
  const uint32_t words = 6 + r.Below(12);
  for (uint32_t i = 0; i < words; ++i) {
    std::string w = Words[r.Below(WordCount)];
    if (i == 0) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    s += (i ? " " : "") + w;
    if (i + 1 < words && r.Below(9) == 0) s += ',';
  }
  return s + (r.Below(7) == 0 ? ":" : ".");
}

// Paragraphs wrapped at 74 columns, indented by two, with a heading now and then.
std::string Prose(Random& r, size_t atLeast, int firstSection) {
  std::string text;
  int section = firstSection;
  while (text.size() < atLeast) {
    if (r.Below(5) == 0) {
      std::string title = std::to_string(section++) + ". ";
      for (uint32_t i = 0, n = 2 + r.Below(4); i < n; ++i)
        title += (i ? " " : "") + std::string(Words[r.Below(WordCount)]);
      for (char& c : title) c = char(std::toupper(static_cast<unsigned char>(c)));
      text += "\r\n" + title + "\r\n\r\n";
    }
    std::string line = " ";
    for (uint32_t i = 0, n = 2 + r.Below(6); i < n; ++i) {
      std::string sentence = Sentence(r);
      size_t start = 0;
      while (start < sentence.size()) {
        size_t end = sentence.find(' ', start);
        if (end == std::string::npos) end = sentence.size();
        const std::string word = sentence.substr(start, end - start);
        if (line.size() + 1 + word.size() > 74) {
          text += line + "\r\n";
          line = " ";
        }
        line += " " + word;
        start = end + 1;
      }
    }
    text += line + "\r\n\r\n";
  }
  return text;
}

// Exactly `size` bytes of text ending in a line end: the start of `text`, cut at a line end,
// and a last comment line of the right length.
std::string Fitted(std::string text, size_t size, const char* comment) {
  if (text.size() + 2 > size) {
    size_t cut = text.rfind("\r\n", size - 8);
    text.resize(cut == std::string::npos ? 0 : cut + 2);
  }
  if (size - text.size() >= 4) {
    std::string last = comment;
    while (last.size() < size - text.size() - 2) last += last.size() % 2 ? '-' : ' ';
    last.resize(size - text.size() - 2);
    text += last + "\r\n";
  }
  text.resize(size, ' ');
  return text;
}

// ---- Programs --------------------------------------------------------------------------

// 16-bit code of the kind a compiler of the time emitted: stack frames, moves through BP,
// calls among a few hundred routines, DOS calls, short jumps.
void Instruction(Random& r, Bytes& out) {
  auto local = [&] { return uint8_t(0x100 - 2 * (1 + r.Below(12))); };
  auto routine = [&] { return uint16_t(0x0200 + 0x37 * r.Below(300)); };
  const uint32_t reg = r.Below(8);
  switch (r.Below(18)) {
    case 0:
      out.push_back(uint8_t(0x50 + reg));
      break;  // push
    case 1:
      out.push_back(uint8_t(0x58 + reg));
      break;  // pop
    case 2:
      out.insert(out.end(), {uint8_t(0xB8 + reg), uint8_t(r.Below(64)), 0});
      break;  // mov r, imm
    case 3:
      out.insert(out.end(), {0x8B, uint8_t(0x46 + 8 * r.Below(4)), local()});
      break;  // mov r, [bp-n]
    case 4:
      out.insert(out.end(), {0x89, uint8_t(0x46 + 8 * r.Below(4)), local()});
      break;   // mov [bp-n], r
    case 5: {  // call
      const uint16_t to = routine();
      out.insert(out.end(), {0xE8, uint8_t(to), uint8_t(to >> 8)});
      break;
    }
    case 6:
      out.insert(out.end(), {uint8_t(0x72 + r.Below(14)), uint8_t(2 + 2 * r.Below(20))});
      break;  // jcc
    case 7:
      out.insert(out.end(), {0xB4, uint8_t(0x3C + r.Below(8)), 0xCD, 0x21});
      break;  // DOS call
    case 8:
      out.insert(out.end(), {0x83, 0xC4, uint8_t(2 * (1 + r.Below(4)))});
      break;  // add sp, n
    case 9:
      out.insert(out.end(), {0xFF, 0x76, local()});
      break;  // push [bp-n]
    case 10:
      out.insert(out.end(), {0xC4, 0x5E, local()});
      break;  // les bx, [bp-n]
    case 11:
      out.insert(out.end(), {0x26, 0x8B, 0x07});
      break;  // mov ax, es:[bx]
    case 12:
      out.insert(out.end(), {0x55, 0x8B, 0xEC, 0x83, 0xEC, uint8_t(2 * (1 + r.Below(10)))});
      break;
    case 13:
      out.insert(out.end(), {0x8B, 0xE5, 0x5D, 0xC3});
      break;  // leave the frame, ret
    case 14:
      out.insert(out.end(), {0x3D, uint8_t(r.Below(256)), uint8_t(r.Below(3))});
      break;  // cmp ax, imm
    case 15:
      out.insert(out.end(), {0x33, 0xC0});
      break;
    case 16:
      out.insert(out.end(), {0x0B, 0xC0});
      break;
    default: {  // mov ax, [data]
      const uint16_t at = uint16_t(0x1000 + 2 * r.Below(900));
      out.insert(out.end(), {0xA1, uint8_t(at), uint8_t(at >> 8)});
      break;
    }
  }
}

// Code with its string constants, up to `size` bytes.
void Code(Random& r, Bytes& out, size_t size) {
  while (out.size() < size) {
    if (r.Below(40) == 0) {  // a message of the program's own
      const std::string s = Sentence(r);
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
    } else if (r.Below(5) == 0 && out.size() > 4096) {  // an idiom met before
      const size_t length = 8 + r.Below(40), from = out.size() - 4096 + r.Below(4096 - 64);
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    } else {
      for (int i = 0; i < 12; ++i) Instruction(r, out);
    }
  }
  out.resize(size);
}

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A DOS program of `size` bytes whose code prints `line` and ends with exit code 0; the
// rest of its image is generated code.
Bytes Program(Random& r, size_t size, const std::string& line) {
  Bytes file(32, 0);
  const uint8_t text = 14;  // the line follows the start-up code
  const uint8_t start[] = {0x0E, 0x1F, 0xBA, text, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
  static_assert(sizeof start == text);
  file.insert(file.end(), start, start + sizeof start);
  file.insert(file.end(), line.begin(), line.end());
  file.insert(file.end(), {'\r', '\n', '$'});
  Code(r, file, size);
  const uint32_t image = uint32_t(size - 32);
  file[0] = 'M';
  file[1] = 'Z';
  Put16(file, 2, uint32_t(size % 512));
  Put16(file, 4, uint32_t((size + 511) / 512));
  Put16(file, 8, 2);      // header paragraphs
  Put16(file, 10, 0x40);  // minimum extra: the stack
  Put16(file, 12, 0xFFFF);
  Put16(file, 14, (image + 15) / 16);  // SS: right above the image
  Put16(file, 16, 0x400);              // SP
  Put16(file, 20, 0);                  // IP
  Put16(file, 22, 0);                  // CS
  Put16(file, 24, 0x1C);
  return file;
}

Bytes MainProgram(Random& r) {
  Bytes kel = Program(
      r, 149792, "Kelvane test fixture: this KEL.EXE has the size and the layout of the real one, not its program.");
  // The configuration block as shipped: product data, MarkerOffset 0, the shipped colours.
  const std::string product = "Kelvane 1.0  fixture  serial 00-0000";
  uint8_t* const block = kel.data() + layout::ConfigBlockAt(KelMarkerAt);
  std::memcpy(kel.data() + KelMarkerAt, BlockMarkerBytes, BlockMarkerSize);
  std::memset(block, 0, layout::ConfigBlock.Size);
  std::memcpy(block + layout::ProductData.Offset, product.data(),
              std::min<size_t>(product.size(), layout::ProductData.Size));
  std::memcpy(block + layout::ColourTable.Offset, ShippedColourTable, layout::ColourTable.Size);
  std::memcpy(kel.data() + KelSecondMarkerAt, BlockMarkerBytes, BlockMarkerSize);
  // The generated code must not hold the marker by chance before the real one. Spoiling a
  // marker's length byte cannot make another: no marker byte is 46h.
  for (size_t i = 32; i + BlockMarkerSize <= KelMarkerAt; ++i)
    if (std::memcmp(kel.data() + i, BlockMarkerBytes, BlockMarkerSize) == 0) kel[i] ^= 0x40;
  return kel;
}

// The stand-in's program with generated code behind its image (which DOS does not load).
Bytes Grown(Bytes program, Random& r, size_t size) {
  if (program.size() > size) program.resize(size);
  Code(r, program, size);
  return program;
}

struct Options {
  fs::path From, Output;
};

bool Read(const fs::path& path, Bytes& bytes) {
  Result<FileBytes> read = ReadFile(path, size_t(1) << 24);
  if (!read) {
    std::fprintf(stderr, "realistic-product: %s\n", read.Message().c_str());
    return false;
  }
  bytes = std::move(*read);
  return true;
}

int Write(const Options& options) {
  std::error_code code;
  fs::create_directories(options.Output, code);
  if (code) {
    std::fprintf(stderr, "realistic-product: %s\n",
                 SystemError("make the folder", options.Output, code.value()).c_str());
    return 1;
  }
  Random r(19901205);
  for (const Member& m : Members) {
    const std::string name = m.Name;
    Bytes data, standIn;
    if (name == "KEL.EXE") {
      data = MainProgram(r);
    } else {
      if (!Read(options.From / name, standIn)) return 1;
      if (name == "DORVENAL.EXE") {
        data = Grown(standIn, r, m.Size);
      } else {
        const std::string text(standIn.begin(), standIn.end());
        const std::string more = m.Size > text.size() ? Prose(r, m.Size - text.size(), 10) : "";
        const std::string fitted = Fitted(text + more, m.Size, name == "README.KEL" || name == "KEL.HLP" ? "  " : "; ");
        data.assign(fitted.begin(), fitted.end());
      }
    }
    if (data.size() != m.Size) {
      std::fprintf(stderr, "realistic-product: %s came out %zu bytes, not %u\n", m.Name, data.size(), m.Size);
      return 1;
    }
    if (const Status written = WriteFile(options.Output / name, data); !written) {
      std::fprintf(stderr, "realistic-product: %s\n", written.Message().c_str());
      return 1;
    }
  }
  return 0;
}

const ToolDescription Tool = {
    "realistic-product",
    "--from STAND-IN-DIR OUTPUT-DIR",
    "Writes the seven product files at the real product's sizes into OUTPUT-DIR: the stand-in's\n"
    "texts continued with generated prose, DORVENAL.EXE the stand-in's program with generated\n"
    "code behind its image, and a KEL.EXE of 149,792 bytes with its block marker at 137,410.\n",
    {{"from", 0, "DIR", "the stand-in product's files"}}};

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (!line.Value("from")) return UsageError(Tool, "--from is needed");
  if (line.Operands.size() != 1) return UsageError(Tool, "one output folder is needed");
  return Write({*line.Value("from"), line.Operands[0]});
}
