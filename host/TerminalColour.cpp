/*
 * Lets each reason for plain output return first and asks isatty last, so a pipe or file gets no
 * colour.
 */
#include "host/TerminalColour.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool UseColour(FILE* stream, bool plainRequested) {
  if (plainRequested) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return false;
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return false;
  return isatty(fileno(stream)) != 0;
}
