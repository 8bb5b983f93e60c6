// Ctrl-C (SIGINT), SIGTERM and SIGHUP while the demo runs: the DOSBox run in progress is
// ended, so that the demo can return and remove its scratch folder as usual.
#pragma once

// Installs the handlers; call once, before starting any child process.
void CatchInterruptions();
// The signal that interrupted the demo, or 0.
int Interruption();
