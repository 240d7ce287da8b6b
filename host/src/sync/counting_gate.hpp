/*
 * Limits how many threads are inside a section at once. enter blocks until there is room and
 * returns a Pass, whose destructor gives the place back through leave and wakes a waiter. The
 * counters are shared under one mutex, and the gate must outlive its passes, which point to it.
 */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace tavrin {

// Lets at most `capacity` holders through at once; the others wait for a pass to come back.
class CountingGate {
 public:
  explicit CountingGate(std::size_t capacity) : capacity_(capacity) {}
  CountingGate(const CountingGate&) = delete;
  CountingGate& operator=(const CountingGate&) = delete;

  class [[nodiscard]] Pass {
   public:
    // The moved-from pass loses its gate, so each entry is given back once.
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->leave();
    }

   private:
    friend class CountingGate;
    explicit Pass(CountingGate& gate) : gate_(&gate) {}
    CountingGate* gate_;
  };

  Pass enter() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Waiting releases the mutex, so waiting() can count this thread meanwhile. With a capacity of
    // 0 this never returns.
    changed_.wait(lock, [&] { return inside_ < capacity_; });
    --waiting_;
    ++inside_;
    return Pass(*this);
  }

  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  void leave() {
    {
      std::lock_guard lock(mutex_);
      --inside_;
    }
    // One place came free, so one waiter is enough; the mutex is already released, so it need not
    // block on it.
    changed_.notify_one();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::size_t capacity_;
  std::size_t inside_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace tavrin
