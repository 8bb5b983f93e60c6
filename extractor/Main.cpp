/*
 * The program's entry point hands control to the extractor, which never returns here.
 */
#include "extractor/Extractor.h"

extern "C" void ProgramMain() { RunExtractor(); }
