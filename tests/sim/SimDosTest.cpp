#include "tests/sim/SimPc.h"
#include <gtest/gtest.h>
