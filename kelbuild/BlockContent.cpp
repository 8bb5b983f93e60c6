/*
 * Turns command-line text into the product data and colour bytes of the configuration block,
 * writes them into an image and formats them for the report. Bad input comes back as a failed
 * Status that says which entry, position or count is wrong. NumberedProductData works on plain
 * text, so its result still has to pass ParseProductData for the length and character checks.
 */
#include "kelbuild/BlockContent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "layout/DistributionLayout.h"

namespace {

constexpr const char* Digits = "0123456789ABCDEFabcdef";

// The value of a hex digit, or -1. Lower-case letters stand at index 16 to 21, so 6 is taken off:
// 'a' at 16 gives 10. strchr also finds the string's closing NUL, hence the test for 0.
int HexValue(char c) {
  const char* at = std::strchr(Digits, c);
  if (!at || c == 0) return -1;
  const int index = int(at - Digits);
  return index < 16 ? index : index - 6;
}

std::string Hex(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

Result<ProductDataBytes> ParseProductData(const std::string& text) {
  if (text.empty()) return Status::Failed("the product data is empty: give 1 to 37 characters");
  if (text.size() > ProductDataSize)
    return Status::Failed("the product data has " + std::to_string(text.size()) + " bytes, more than the block's " +
                          std::to_string(ProductDataSize));
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c < 0x20 || c > 0x7E)
      return Status::Failed("the product data holds byte " + Hex(c) + "h at position " + std::to_string(i + 1) +
                            ", which a DOS screen does not show alike in every code page: use printable ASCII "
                            "(20h to 7Eh)");
  }
  ProductDataBytes data;
  data.fill(' ');
  std::copy(text.begin(), text.end(), data.begin());
  return data;
}

Result<ColourSet> ParseColours(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The added comma closes the last word. Empty words are dropped, so "2F, 07" gives two entries
  // and a trailing comma adds none.
  for (const char c : text + ",") {
    if (c == ',' || c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.size() != ColourCount)
    return Status::Failed("the colour set has " + std::to_string(words.size()) + " entries, not " +
                          std::to_string(ColourCount) + " (attributes in hexadecimal, apart by commas)");
  ColourSet colours;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A single digit counts as the low one: "7" becomes 07h. A word is never empty here, so w[0]
    // and back() exist.
    const int high = w.size() == 2 ? HexValue(w[0]) : HexValue(w[0]) < 0 ? -1 : 0;
    const int low = HexValue(w.back());
    if (w.size() > 2 || high < 0 || low < 0)
      return Status::Failed("colour entry " + std::to_string(i) + " is \"" + w +
                            "\": an attribute is a hexadecimal byte, 00 to FF");
    colours[i] = uint8_t(high * 16 + low);
  }
  return colours;
}

// The text keeps its length, as each run gives way to as many digits: "No. ###" with 7 becomes
// "No. 007", while 1000 fails.
Result<std::string> NumberedProductData(const std::string& text, uint32_t number) {
  const size_t first = text.find('#');
  if (first == std::string::npos)
    return Status::Failed("numbered copies need a run of # in the product data, where the number goes");
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '#') {
      out += text[at++];
      continue;
    }
    const size_t width =
        text.find_first_not_of('#', at) == std::string::npos ? text.size() - at : text.find_first_not_of('#', at) - at;
    std::string digits = std::to_string(number);
    if (digits.size() > width)
      return Status::Failed("the number " + digits + " has more digits than the " + std::to_string(width) +
                            " # in the product data");
    out += std::string(width - digits.size(), '0') + digits;
    at += width;
  }
  return out;
}

std::vector<std::string> ColourWarnings(const ColourSet& colours) {
  std::vector<std::string> warnings;
  // Blink, bit 7, is left out of the comparison: A2h has text 2 on background 2 and is reported.
  // The background goes only to 7, so text colours 8 to 15 never match.
  for (size_t i = 0; i < colours.size(); ++i)
    if ((colours[i] & 0x0F) == ((colours[i] >> 4) & 0x07))
      warnings.push_back("colour entry " + std::to_string(i) + " (" + Hex(colours[i]) +
                         "h) has text in the background's colour: what KEL.EXE shows in it cannot be read");
  return warnings;
}

// The block must lie wholly within the file: the copies overwrite bytes in place and never make
// the file longer.
void WriteBlockContent(Bytes& file, uint32_t blockAt, const BlockContent& content) {
  if (content.ProductData)
    std::copy(content.ProductData->begin(), content.ProductData->end(),
              file.begin() + blockAt + layout::ProductData.Offset);
  if (content.Colours)
    std::copy(content.Colours->begin(), content.Colours->end(), file.begin() + blockAt + layout::ColourTable.Offset);
}

std::string ProductDataText(const ProductDataBytes& data) {
  std::string text = "\"";
  for (const uint8_t c : data) text += c >= 0x20 && c <= 0x7E ? char(c) : '.';
  return text + "\"";
}

std::string ColourSetText(const ColourSet& colours) {
  std::string text;
  for (const uint8_t c : colours) text += (text.empty() ? "" : " ") + Hex(c);
  if (std::equal(colours.begin(), colours.end(), ShippedColourTable)) text += " (the shipped set)";
  return text;
}
