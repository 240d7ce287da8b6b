#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tavrin {

// At most `count` events in any `window` of time: what a page may send to the desktop's shared
// services (notifications) without flooding them. Not thread-safe.
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(std::size_t count, Clock::duration window) : count_(count), window_(window) {}

  // Whether an event at `now` is admitted; only admitted events count against later ones.
  bool admit(Clock::time_point now);

 private:
  std::size_t count_;
  Clock::duration window_;
  std::deque<Clock::time_point> admitted_;
};

}  // namespace tavrin
