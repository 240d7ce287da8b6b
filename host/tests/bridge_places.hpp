#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_registry.hpp"

namespace tavrin {

// Runs each call where its command is registered to run, as the window's bridge does: a shared
// worker from a small fixed pool, a thread of its own, or the calling thread for the main thread
// and for calls that keep their order.
// Counts the threads a call still holds, so that a test sees a handler that keeps its thread.
class BridgePlaces {
 public:
  explicit BridgePlaces(std::size_t workers) {
    for (std::size_t i = 0; i < workers; ++i) pool_.emplace_back([this] { serve(); });
  }
  BridgePlaces(const BridgePlaces&) = delete;
  BridgePlaces& operator=(const BridgePlaces&) = delete;
  ~BridgePlaces() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (auto& thread : pool_) thread.join();
    for (auto& thread : own_) thread.join();
  }

  void call(const CommandRegistry& registry, std::string_view name, nlohmann::json args,
            CommandReply::Deliver deliver) {
    const RegisteredCommand* command = registry.find(name);
    if (command == nullptr) {
      deliver(fail(unknown_command_text(name)));
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      ++held_;
    }
    auto job = [this, command, args = std::move(args), deliver = std::move(deliver)] {
      command->run(args, CommandReply(deliver));
      {
        const std::lock_guard lock(mutex_);
        --held_;
      }
      changed_.notify_all();
    };
    switch (command->place) {
      case CommandPlace::main_thread:
      case CommandPlace::in_order:  // the caller's order is kept by running it at once
        job();
        return;
      case CommandPlace::own_thread: {
        const std::lock_guard lock(mutex_);
        own_.emplace_back(std::move(job));
        return;
      }
      case CommandPlace::worker: {
        {
          const std::lock_guard lock(mutex_);
          queue_.push_back(std::move(job));
        }
        changed_.notify_all();
        return;
      }
    }
  }

  // Waits until no call holds a thread; false when some still do after `guard` (a handler that
  // waits for its answer with the thread it was given).
  bool wait_until_no_thread_is_held(std::chrono::seconds guard) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, guard, [this] { return held_ == 0; });
  }

  std::size_t held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> pool_;
  std::vector<std::thread> own_;
  std::size_t held_ = 0;
  bool closing_ = false;
};

}  // namespace tavrin
