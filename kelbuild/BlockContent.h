#pragma once
// What a builder puts into the installer's configuration block, which every installation
// writes into KEL.EXE: the 37 bytes of product data and the 16 attributes of the colour
// set. Given as text on kelbuild's command line, checked here; what is not given stays as
// the installer's image holds it (the stand-in's values).
//
// Product data: 1 to 37 printable ASCII characters (20h to 7Eh, which every DOS code page
// shows alike), padded with spaces (20h) at the end to 37 bytes.
// Colour set: 16 attributes in hexadecimal, 00 to FF, apart by commas or spaces
// ("2F,07,02,..."); bits 0 to 3 are the text's colour, 4 to 6 the background's, 7 blink.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Result.h"
#include "kelbuild/Distribution.h"
#include "layout/BuildValues.h"

using ProductDataBytes = std::array<uint8_t, ProductDataSize>;
using ColourSet = std::array<uint8_t, ColourCount>;

struct BlockContent {
  std::optional<ProductDataBytes> ProductData;
  std::optional<ColourSet> Colours;
};

Result<ProductDataBytes> ParseProductData(const std::string& text);
Result<ColourSet> ParseColours(const std::string& text);

// The product data with each run of '#' replaced by `number`, zero-padded to the run's
// width; fails when the number needs more digits than the run has, or there is no run.
Result<std::string> NumberedProductData(const std::string& text, uint32_t number);

// What a sound colour set still means: entries whose text has the background's colour.
std::vector<std::string> ColourWarnings(const ColourSet& colours);

// Writes what `content` gives into the block that begins at `blockAt` in `file`.
void WriteBlockContent(Bytes& file, uint32_t blockAt, const BlockContent& content);

// How the report shows them: the text in double quotes, the attributes in hexadecimal.
std::string ProductDataText(const ProductDataBytes& data);
std::string ColourSetText(const ColourSet& colours);
