#include "installer/Built.h"

// The marker's bytes appear nowhere else in the installer: the distribution build finds
// this table through them.
[[gnu::section(".patchdata")]] BuildValues Built = {
    {0, 0, 0},
    {6, '*', '#', '~', ' ', ' ', ' '},
    {{'K', 'e', 'l', 'v', 'a', 'n', 'e', ' ', 'f', 'i', 'l', 'e', ' ', 'm', 'a', 'n', 'a', 'g', 'e',
      'r', ' ', '1', '.', '0', ' ', ' ', 'S', 'e', 'r', 'i', 'a', 'l', ' ', '0', '0', '0', '1'},
     0,
     {0x2F, 0x07, 0x02, 0x2F, 0x4F, 0x07, 0x4F, 0x2F, 0x4F, 0x2F, 0x2F, 0x07, 0x2F, 0x02, 0x07, 0x0F}},
    {0, 0, 0, 0, 0},
};
