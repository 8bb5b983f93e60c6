#pragma once
// The installer's own copy of the build values: the distribution build fills in the patch
// table and the self-check values; the colour answer and the patch stage change the block.

#include "layout/BuildValues.h"

extern BuildValues Built;
