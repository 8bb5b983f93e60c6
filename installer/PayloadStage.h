#pragma once
#include "installer/Stages.h"

// Writes the payload out of the installed KELSW.EXE as the extractor, removes the product
// files it replaces, runs it and deletes it again.
StopMessage UnpackPayload();
