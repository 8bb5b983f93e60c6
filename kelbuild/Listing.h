#pragma once
// kelbuild list: what a distribution file carries, one line per member (size, packed
// size, method, date, CRC), and the self-check values stored in the installer.

#include <string>

#include "kelbuild/Distribution.h"

// The listing of `file`, whose report VerifyDistribution filled.
std::string FormatListing(const Bytes& file, const DistributionReport& report);
