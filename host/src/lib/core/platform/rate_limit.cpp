/*
 * Admitted times queue up oldest first, so callers must pass times that never go backwards.
 */
#include "rate_limit.hpp"

namespace tavrin {

bool RateLimit::admit(Clock::time_point now) {
  while (!admitted_.empty() && now - admitted_.front() >= window_) admitted_.pop_front();
  if (admitted_.size() >= count_) return false;
  admitted_.push_back(now);
  return true;
}

}  // namespace tavrin
