// Whether an X server answers at a display name ($DISPLAY), asked before DOSBox opens a
// window: SDL, finding no server, would fall back to drawing in text and never return.
#pragma once

#include <string>

// Empty when a server at 'display' answers the X connection setup within 'timeoutMs'
// (any answer counts, a refusal of authorisation too), else what went wrong, e.g.
// "nothing listens on /tmp/.X11-unix/X7 (No such file or directory)".
// Understands [unix]:N[.S] (the local socket, also in the abstract namespace) and
// HOST:N[.S] (TCP port 6000+N).
std::string XServerProblem(const std::string& display, int timeoutMs = 3000);
