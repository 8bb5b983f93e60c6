// KEL.EXE: shows the configuration block that it carries, as the installer left it.

#include <stdint.h>

#include "layout/BuildValues.h"
#include "platform/Console.h"
#include "platform/Process.h"

// The marker and the default block, first in the initialised data. External linkage
// and a reference from code keep the compiler from folding the values the installer
// patches in the file.
struct MarkedBlock {
  uint8_t Marker[BlockMarkerSize];
  ConfigBlockData Block;
} __attribute__((packed));

static_assert(sizeof(MarkedBlock) == 64);

constexpr MarkedBlock DefaultBlock() {
  MarkedBlock b{{6, '*', '#', '~', ' ', ' ', ' '}, {}};
  for (uint8_t i = 0; i < ProductDataSize; ++i) b.Block.ProductData[i] = uint8_t(StandInKelProductData[i]);
  b.Block.MarkerOffset = 0;
  for (uint8_t i = 0; i < ColourCount; ++i) b.Block.ColourTable[i] = ShippedColourTable[i];
  return b;
}

[[gnu::section(".patchdata"), gnu::used]] constinit MarkedBlock Configuration = DefaultBlock();

// The marker once more, later in the data: the installer must find the block through
// its stored offset, not by searching.
[[gnu::used]] uint8_t ReferenceMarker[BlockMarkerSize] = {6, '*', '#', '~', ' ', ' ', ' '};

namespace {

constexpr uint32_t HeaderBytes = 32;   // the MZ header in front of the image
constexpr uint32_t ImageBase = 0x100;  // the image's offset in the segment

constexpr uint8_t TitleAttribute = 0x1F;
constexpr uint8_t LabelAttribute = 0x07;
constexpr uint8_t ValueAttribute = 0x0F;

void WriteDecimal(uint32_t value) {
  char digits[10];
  uint8_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) WriteChar(digits[--n]);
}

void WriteHex(uint32_t value, uint8_t width) {
  while (width-- > 0) {
    const uint8_t nibble = uint8_t(value >> (width * 4)) & 0x0F;
    WriteChar(char(nibble < 10 ? '0' + nibble : 'A' + nibble - 10));
  }
}

void Label(uint8_t row, const char* text) {
  GoTo(3, row);
  SetTextAttribute(LabelAttribute);
  WriteString(text);
  SetTextAttribute(ValueAttribute);
}

// The offset that the installer stores: the marker's first text character in this file.
uint32_t OwnMarkerOffset() {
  const uint32_t address = uint16_t(uintptr_t(&Configuration.Marker[0]));
  return HeaderBytes + (address - ImageBase) + 1;
}

bool MarkerIntact() {
  for (uint8_t i = 0; i < BlockMarkerSize; ++i)
    if (Configuration.Marker[i] != ReferenceMarker[i]) return false;
  return true;
}

const char* ColourSetName(const uint8_t* colours) {
  bool shipped = true, white = true;
  for (uint8_t i = 0; i < ColourCount; ++i) {
    shipped = shipped && colours[i] == ShippedColourTable[i];
    white = white && colours[i] == 0x0F;
  }
  return shipped ? "shipped" : white ? "all white" : "custom";
}

// One entry: its index, a swatch in its attribute, its value.
void ShowColour(uint8_t index, uint8_t attribute, uint8_t column, uint8_t row) {
  GoTo(column, row);
  SetTextAttribute(LabelAttribute);
  if (index < 10) WriteChar(' ');
  WriteDecimal(index);
  WriteString("  ");
  SetTextAttribute(attribute);
  WriteString(" \xDB\xDB\xDB Kel ");
  SetTextAttribute(ValueAttribute);
  WriteString("  ");
  WriteHex(attribute, 2);
  WriteChar('h');
}

}  // namespace

extern "C" void ProgramMain() {
  PlatformStart();
  SetTextMode();
  SetTextAttribute(LabelAttribute);
  ClearScreen();

  SetTextAttribute(TitleAttribute);
  WriteString(" KEL  Kelvane file manager  -  configuration");
  while (CursorRow() == 1) WriteChar(' ');

  const ConfigBlockData& block = Configuration.Block;
  Label(3, "Product data   ");
  for (uint8_t i = 0; i < ProductDataSize; ++i) {
    const uint8_t c = block.ProductData[i];
    WriteChar(c >= ' ' && c <= '~' ? char(c) : '.');
  }

  const uint32_t offset = block.MarkerOffset;
  Label(4, "Marker offset  ");
  WriteDecimal(offset);
  WriteString(" (");
  WriteHex(offset, 8);
  WriteString("h)");

  Label(5, "Installed      ");
  if (offset == 0) {
    WriteString("no: block as shipped");
  } else if (offset == OwnMarkerOffset()) {
    WriteString("yes: offset names this file's marker");
  } else {
    WriteString("offset does not name this file's marker (");
    WriteDecimal(OwnMarkerOffset());
    WriteChar(')');
  }

  Label(6, "Marker         ");
  WriteString(MarkerIntact() ? "intact" : "damaged");

  Label(8, "Color set      ");
  WriteString(ColourSetName(block.ColourTable));
  for (uint8_t i = 0; i < ColourCount; ++i) ShowColour(i, block.ColourTable[i], i < 8 ? 5 : 43, uint8_t(10 + i % 8));

  Label(20, "Press any key to end.");
  if (ReadKey() == 0) (void)ReadKey();
  SetTextAttribute(LabelAttribute);
  GoTo(1, 22);
  EndProgram(0);
}
