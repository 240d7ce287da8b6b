#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include <nlohmann/json.hpp>

#include "command_registry.hpp"

namespace tavrin {

// What the desktop tells the page (a tray item clicked, say), waiting until the page asks: the
// page keeps one call open, answered with every event so far as soon as there is one, so nothing
// polls. Main thread only.
class PageEventQueue {
 public:
  explicit PageEventQueue(std::size_t most_kept = 256) : most_kept_(most_kept) {}
  PageEventQueue(const PageEventQueue&) = delete;
  PageEventQueue& operator=(const PageEventQueue&) = delete;
  ~PageEventQueue() { close(); }

  // Answers the waiting call, if any; otherwise keeps the event, dropping the oldest one kept
  // once `most_kept` wait, so that a page that stopped asking holds no memory without end.
  void push(nlohmann::json event);

  // Answers at once with the events kept, as a JSON list; with none, keeps the call until one
  // comes. A call that was already waiting is answered with an empty list: the newer one takes
  // its place (a reloaded page asks anew).
  void wait(const CommandReply& reply);

  // The waiting call, if any, is answered with an empty list, and what was kept is dropped.
  void close();

 private:
  std::size_t most_kept_;
  std::deque<nlohmann::json> kept_;
  std::optional<CommandReply> waiting_;
};

}  // namespace tavrin
