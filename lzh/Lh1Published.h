#pragma once
// A pass's statistics as its coding produces them, for the next pass's parse to read on
// another thread as soon as they stand.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>

#include "Lh1Prices.h"

namespace lh1 {

class Published {
 public:
  void Add(const Rounding& rounding) {
    std::lock_guard<std::mutex> lock(Mutex);
    Roundings.push_back(rounding);
    Grown.notify_all();
  }
  void Add(const Period& period) {
    std::lock_guard<std::mutex> lock(Mutex);
    Periods.push_back(period);
    Grown.notify_all();
  }
  // The pass is coded: nothing more comes.
  void Close() {
    std::lock_guard<std::mutex> lock(Mutex);
    Done = true;
    Grown.notify_all();
  }
  // The reader is no longer wanted.
  void Cancel() {
    std::lock_guard<std::mutex> lock(Mutex);
    Cancelled = true;
    Grown.notify_all();
  }
  bool WasCancelled() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Cancelled;
  }
  // Waits for snapshot k and the period that holds position at (period: a cursor that
  // only moves on), and hands both to use. False when the pass ended without them or
  // the reader was cancelled.
  template <class Use>
  bool With(size_t k, size_t at, size_t& period, Use use) {
    std::unique_lock<std::mutex> lock(Mutex);
    Grown.wait(lock, [&] {
      return Cancelled || Done || (Roundings.size() > k && !Periods.empty() && Periods.back().End > at);
    });
    if (Cancelled || Roundings.size() <= k) return false;
    while (at >= Periods[period].End) ++period;
    use(Periods[period], Roundings[k]);
    return true;
  }

 private:
  std::mutex Mutex;
  std::condition_variable Grown;
  std::deque<Period> Periods;
  std::deque<Rounding> Roundings;
  bool Done = false;
  bool Cancelled = false;
};

// Closes the stream when the pass's coding ends, and cancels its reader when that coding
// ended by an exception.
class ClosesAtEnd {
 public:
  explicit ClosesAtEnd(Published& stream) : Stream(stream) {}
  ClosesAtEnd(const ClosesAtEnd&) = delete;
  ClosesAtEnd& operator=(const ClosesAtEnd&) = delete;
  ~ClosesAtEnd() {
    if (std::uncaught_exceptions()) Stream.Cancel();
    Stream.Close();
  }

 private:
  Published& Stream;
};

}  // namespace lh1
