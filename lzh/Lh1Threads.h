#pragma once
// Threads for the encoder: work that does not change a byte of the output runs beside
// the rest. Nothing here knows what the work is, nor how many processors there are: the
// same work runs on any number.

#include <cstddef>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace lh1 {

// Runs job on another thread; Join() passes on what it threw.
class Background {
 public:
  template <class Job>
  explicit Background(Job job)
      : Thread([this, job]() mutable {
          try {
            job();
          } catch (...) {
            Error = std::current_exception();
          }
        }) {}
  ~Background() {
    if (Thread.joinable()) Thread.join();
  }
  void Join() {
    Thread.join();
    if (Error) std::rethrow_exception(Error);
  }

 private:
  std::exception_ptr Error;
  std::thread Thread;
};

// job(0) .. job(count - 1) side by side: job(0) on this thread, the others on their own.
template <class Job>
void SideBySide(size_t count, Job job) {
  std::vector<std::unique_ptr<Background>> others;
  for (size_t i = 1; i < count; ++i) others.push_back(std::make_unique<Background>([&job, i] { job(i); }));
  if (count > 0) job(size_t{0});
  for (auto& other : others) other->Join();
}

}  // namespace lh1
