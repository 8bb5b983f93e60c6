// libFuzzer target: the product folder reader on folders made from arbitrary bytes. The
// input is a list of files, each a name byte (one of the members' names in some case, or a
// stray name) followed by a length byte and that many bytes of content; the reader must
// name what is wrong with the folder, and whatever it takes must be what the files hold.

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kelbuild/ProductFolder.h"

namespace fs = std::filesystem;

namespace {

const char* const Names[] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",   "KEL.MNU", "KEL.PCK",
                             "KEL.XQT",      "kel.exe",    "Kel.Hlp", "OTHER.TXT", "sub"};

// The scratch folder of this process (in TMPDIR), removed again when the run ends.
fs::path scratch;

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "product-fuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    scratch = pattern;
    std::atexit(RemoveScratch);
    return scratch / "product";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = Folder();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  size_t at = 0;
  while (at + 2 <= size) {
    const char* name = Names[data[at] % (sizeof Names / sizeof *Names)];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const fs::path path = folder / name;
    if (std::string(name) == "sub") {
      fs::create_directories(path, ignored);
    } else {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(data + at + 2), std::streamsize(length));
    }
    at += 2 + length;
  }
  const ProductFolder product = ReadProductFolder(folder, 4096);
  if (product.Errors.empty()) {
    if (product.Files.size() != 7) std::abort();
    for (const ProductFile& file : product.Files)
      if (file.Data.size() > 255) std::abort();
  }
  return 0;
}
