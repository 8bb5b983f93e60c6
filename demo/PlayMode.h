// Play mode: DOSBox in a window on the scratch drive with KELSW.EXE started, for the user
// to answer its questions; EXIT at the DOS prompt comes back to the demo.
#pragma once

#include "host/Result.h"
#include "rig/DosBox.h"

// Done when a window can open: $DISPLAY is set and an X server answers there within 3 s
// (SDL, finding none, would draw in the terminal and never return). Else a Problem.
Status CheckDisplay();

// Runs the installation in the window (the run's program and drives set up) until the
// user ends DOSBox; a Problem when DOSBox failed.
Status PlayInWindow(DosBoxRun& run);
