/*
 * Tests a display by connecting to it with plain sockets and waiting for a reply. XServerProblem
 * splits the name and picks Local or Tcp, which try their addresses through Connect and pass the
 * first open connection to Handshake. At each of these levels an empty string means success, and
 * other text is the reason handed up to the caller. One deadline, set after parsing, is shared by
 * all the polls, so a slow connect leaves less time for the answer.
 */
#include "demo/XDisplay.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on scope exit, which covers the early returns and each turn of
// the address loops. It must not be copied, or two owners would close the same number.
struct Fd {
  int Value = -1;
  ~Fd() {
    if (Value >= 0) close(Value);
  }
};

// Stops at 0 because poll takes a negative timeout as "wait for ever"; with 0 it still reports a
// descriptor that is ready now.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Connects 'fd' (non-blocking) by the deadline; empty on success, else the reason.
std::string Connect(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (connect(fd, address, length) == 0) return {};
  if (errno != EINPROGRESS) return std::strerror(errno);
  // A pending connect becomes writable when it ends, whether it succeeded or failed, so the
  // outcome has to be read from SO_ERROR afterwards.
  pollfd p{fd, POLLOUT, 0};
  const int ready = poll(&p, 1, MillisecondsLeft(deadline));
  if (ready == 0) return "no connection within the time allowed";
  if (ready < 0) return std::strerror(errno);
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::strerror(errno);
  return error ? std::strerror(error) : std::string();
}

// Sends the connection setup (no authorisation) and waits for the first byte of the
// server's answer: 0 refused, 1 accepted, 2 more authentication wanted. All mean a server.
std::string Handshake(int fd, Clock::time_point deadline, int timeoutMs) {
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // MSG_NOSIGNAL makes a closed peer an ordinary error; without it SIGPIPE could end the whole
  // program.
  if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != ssize_t(sizeof setup))
    return std::string("the connection failed (") + std::strerror(errno) + ")";
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, MillisecondsLeft(deadline));
  if (ready == 0) {
    char text[80];
    // 'timeoutMs' serves only this message, 3000 printing as 3.0 s; the wait itself follows the
    // shared deadline.
    std::snprintf(text, sizeof text, "the connection is accepted but nothing answers within %.1f s",
                  timeoutMs / 1000.0);
    return text;
  }
  if (ready < 0) return std::strerror(errno);
  unsigned char first = 0;
  const ssize_t got = recv(fd, &first, 1, 0);
  if (got == 1 && first <= 2) return {};
  if (got == 1) return "what answers is not an X server";
  // A result of 0 is an orderly close and leaves errno unset, so it is tested before errno; a
  // reset gets the same wording.
  return got == 0 || errno == ECONNRESET ? "the connection is closed without an answer" : std::strerror(errno);
}

std::string Local(unsigned number, Clock::time_point deadline, int timeoutMs) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  std::string failed;
  // The file first, then the same name in the abstract namespace (Linux).
  for (const bool abstract : {false, true}) {
    Fd fd{socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (fd.Value < 0) return std::string("no socket: ") + std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has at most 21 characters, 16 fixed and 5 digits, so it fits sun_path even when
    // shifted by one. An abstract name starts with a zero byte, which the zeroed structure already
    // supplies.
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // The length is exact because it is part of an abstract name: for display 0 it counts 17 path
    // bytes, or 18 with the leading zero.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const std::string why = Connect(fd.Value, reinterpret_cast<sockaddr*>(&address), length, deadline);
    // Once something accepts, its handshake decides the result, and the other namespace is not
    // tried.
    if (why.empty()) return Handshake(fd.Value, deadline, timeoutMs);
    // Only the failure for the socket file is kept, as that path is the one a user can look for.
    if (!abstract) failed = "nothing listens on " + path + " (" + why + ")";
  }
  return failed;
}

std::string Tcp(const std::string& host, unsigned number, Clock::time_point deadline, int timeoutMs) {
  addrinfo hints{};
  // Leaving the family unset admits both IPv4 and IPv6; fixing the socket type avoids the same
  // address coming back once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  if (const int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0)
    return "cannot find the host " + host + " (" + gai_strerror(e) + ")";
  std::string failed;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    Fd fd{socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol)};
    // A family this host has no support for is passed over without a reason.
    if (fd.Value < 0) continue;
    const std::string why = Connect(fd.Value, a->ai_addr, a->ai_addrlen, deadline);
    if (why.empty()) {
      freeaddrinfo(found);
      return Handshake(fd.Value, deadline, timeoutMs);
    }
    // The first failure is the one reported; later addresses do not replace it.
    if (failed.empty()) failed = "nothing listens on " + host + " port " + port + " (" + why + ")";
  }
  freeaddrinfo(found);
  return failed.empty() ? "cannot reach the host " + host : failed;
}

std::optional<unsigned> Number(const std::string& text) {
  // TCP ports end at 65535, so display numbers at 59535.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // At most five digits get this far, so stoul can neither throw nor overflow; 60000 passes the
  // digit test and fails the range.
  const unsigned long n = std::stoul(text);
  return n <= 59535 ? std::optional<unsigned>(unsigned(n)) : std::nullopt;
}

}  // namespace

std::string XServerProblem(const std::string& display, int timeoutMs) {
  if (display.empty()) return "$DISPLAY is not set";
  std::string rest = display;
  if (const size_t slash = rest.find('/'); slash != std::string::npos) rest = rest.substr(slash + 1);  // "unix/host:0"
  // The last colon separates the number, so an IPv6 host keeps its own: "[::1]:0.1" gives host
  // "[::1]" and number "0.1", cut to "0" below, and the brackets come off before the lookup.
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return "\"" + display + "\" is not a display name (HOST:N or :N)";
  std::string host = rest.substr(0, colon);
  std::string number = rest.substr(colon + 1);
  if (const size_t dot = number.find('.'); dot != std::string::npos) number.resize(dot);
  const auto n = Number(number);
  if (!n || (!host.empty() && host.back() == ':'))  // "host::0" is DECnet
    return "\"" + display + "\" is not a display name (HOST:N or :N)";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  return host.empty() || host == "unix" ? Local(*n, deadline, timeoutMs) : Tcp(host, *n, deadline, timeoutMs);
}
