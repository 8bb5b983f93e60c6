// The X display probe of play mode against small fake servers: what counts as an X server
// answering, and that a server that never answers is given up on in time.
#include "demo/XDisplay.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

enum class Behaviour { Accept, Refuse, Silent, Close, NotX };

// A server on one socket that treats each client as told; runs until destroyed.
class FakeServer {
 public:
  FakeServer(int fd, Behaviour behaviour) : fd_(fd) {
    if (listen(fd_, 4) != 0) return;
    thread_ = std::thread([this, behaviour] {
      for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0; close(client)) {
        unsigned char setup[12];
        if (behaviour == Behaviour::Close || recv(client, setup, sizeof setup, MSG_WAITALL) != ssize_t(sizeof setup))
          continue;
        if (behaviour == Behaviour::Silent) {
          recv(client, setup, 1, 0);  // until the client gives up
          continue;
        }
        const unsigned char reply = behaviour == Behaviour::Accept ? 1 : behaviour == Behaviour::Refuse ? 0 : 'H';
        send(client, &reply, 1, MSG_NOSIGNAL);
      }
    });
  }
  ~FakeServer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }

 private:
  int fd_;
  std::thread thread_;
};

// A TCP socket on 127.0.0.1 and the display number of its port (6000 + N), or -1.
int TcpSocket(int& display) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ntohs(address.sin_port) < 6000) {
    display = -1;
    return fd;
  }
  display = ntohs(address.sin_port) - 6000;
  return fd;
}

TEST(XDisplay, AnyAnswerToTheSetupCountsAsAServer) {
  const struct {
    Behaviour Server;
    const char* Says;  // nullptr: the server counts as answering
  } cases[] = {
      {Behaviour::Accept, nullptr},
      {Behaviour::Refuse, nullptr},  // no authorisation offered: still a server
      {Behaviour::Silent, "nothing answers within 0.5 s"},
      {Behaviour::Close, "closed without an answer"},
      {Behaviour::NotX, "not an X server"},
  };
  for (const auto& c : cases) {
    int display = -1;
    FakeServer server(TcpSocket(display), c.Server);
    ASSERT_GE(display, 0);
    const auto started = std::chrono::steady_clock::now();
    const std::string why = XServerProblem("127.0.0.1:" + std::to_string(display) + ".0", 500);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    SCOPED_TRACE(int(c.Server));
    if (c.Says)
      EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
    EXPECT_LT(seconds, 1.5);
  }
}

TEST(XDisplay, LocalDisplayInTheAbstractNamespace) {
  // The same name as the socket file, without the file: nothing in /tmp is touched.
  const int number = 50000 + int(getpid() % 9000);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  ASSERT_EQ(
      bind(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())), 0);
  FakeServer server(fd, Behaviour::Accept);
  EXPECT_EQ(XServerProblem(":" + std::to_string(number), 1000), "");
  EXPECT_EQ(XServerProblem("unix:" + std::to_string(number) + ".0", 1000), "");
}

TEST(XDisplay, NamesWithoutAServerOrNotDisplayNames) {
  int display = -1;
  const int fd = TcpSocket(display);  // bound, never listening: connections are refused
  ASSERT_GE(display, 0);
  const std::pair<std::string, const char*> cases[] = {
      {":59531", "nothing listens on /tmp/.X11-unix/X59531"},
      {"127.0.0.1:" + std::to_string(display), "nothing listens on 127.0.0.1 port"},
      {"", "$DISPLAY is not set"},
      {"bogus", "is not a display name"},
      {":x", "is not a display name"},
      {"host::0", "is not a display name"},
      {":70000", "is not a display name"},
  };
  for (const auto& [name, says] : cases) {
    const std::string why = XServerProblem(name, 1000);
    EXPECT_NE(why.find(says), std::string::npos) << name << ": " << why;
  }
  close(fd);
}

}  // namespace
