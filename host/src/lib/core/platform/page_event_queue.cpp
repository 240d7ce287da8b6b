/*
 * Passes events to a page that keeps one call open, storing them while no call waits. An event is
 * kept only when there is no call to answer.
 */
#include "page_event_queue.hpp"

#include <string>
#include <utility>

namespace tavrin {

void PageEventQueue::push(nlohmann::json event) {
  if (waiting_) {
    // The call is taken out before it is answered, so a reply that leads straight to a new wait()
    // finds the place free.
    const CommandReply reply = std::move(*waiting_);
    waiting_.reset();
    reply(nlohmann::json::array({std::move(event)}).dump());
    return;
  }
  // With a limit of zero nothing is kept, and pop_front() below is never reached on an empty
  // queue.
  if (most_kept_ == 0) return;
  if (kept_.size() == most_kept_) kept_.pop_front();
  kept_.push_back(std::move(event));
}

void PageEventQueue::wait(const CommandReply& reply) {
  if (!kept_.empty()) {
    nlohmann::json events = nlohmann::json::array();
    for (auto& event : kept_) events.push_back(std::move(event));
    kept_.clear();
    reply(events.dump());
    return;
  }
  if (waiting_) (*waiting_)(std::string("[]"));
  waiting_ = reply;
}

void PageEventQueue::close() {
  kept_.clear();
  if (!waiting_) return;
  const CommandReply reply = std::move(*waiting_);
  waiting_.reset();
  reply(std::string("[]"));
}

}  // namespace tavrin
