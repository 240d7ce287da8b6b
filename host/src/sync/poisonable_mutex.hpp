#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>

namespace tavrin {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

// A mutex that is marked broken for good when a holder leaves by an exception, so that later
// holders can refuse to touch state that may have been left half-written.
class PoisonableMutex {
 public:
  bool broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  friend class PoisonGuard;
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
};

// Holds a PoisonableMutex for its scope. Taking a broken mutex still succeeds; the holder checks
// broken() and answers accordingly.
class [[nodiscard]] PoisonGuard {
 public:
  explicit PoisonGuard(PoisonableMutex& mutex)
      : mutex_(mutex), lock_(mutex.mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}

  // Runs before lock_ is released, so nobody can take the mutex between unlock and marking.
  ~PoisonGuard() {
    if (std::uncaught_exceptions() > exceptions_on_entry_) {
      mutex_.broken_.store(true, std::memory_order_release);
    }
  }

  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;

  bool broken() const { return mutex_.broken(); }

 private:
  PoisonableMutex& mutex_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_on_entry_;
};

}  // namespace tavrin
