// libFuzzer target: kelbuild verify on arbitrary bytes, as it reads a file handed to it:
// the shape check, then every check of the verify command, the report and its warnings.

#include <stddef.h>
#include <stdint.h>

#include "kelbuild/Distribution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes file(data, data + size);
  if (!CheckDistributionShape(file)) return 0;
  const Verified verified = VerifyDistribution(file);
  if (verified.Sound()) {
    (void)DistributionWarnings(verified.Report);
    (void)FormatReport(verified.Report);
  }
  return 0;
}
