#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_registry.hpp"
#include "result.hpp"

namespace tavrin {

// One event on its way to the page: the listeners of the page that asked for it.
struct PageDelivery {
  std::string event;
  nlohmann::json payload;
  std::vector<std::uint64_t> listeners;
};

// The events between the page and the host. The page listens by name and is told, for each
// event emitted under that name, which of its listeners asked; the host listens with a function.
// Main thread only, like the window the events reach.
class EventHub {
 public:
  using PageSink = std::function<void(const PageDelivery&)>;
  using HostListener = std::function<void(const nlohmann::json& payload)>;

  // Where deliveries to the page go (the shell's web view); none: they are dropped.
  void set_page_sink(PageSink sink) { page_sink_ = std::move(sink); }

  // A listener of the page; fails once the page holds kMaxPageListeners.
  Result<std::uint64_t> listen(const std::string& event);
  // Whether the page's listener `id` of `event` was there to remove.
  bool unlisten(const std::string& event, std::uint64_t id);
  // A new document has none of the old one's listeners.
  void forget_page_listeners() { page_.clear(); }

  void listen_in_host(const std::string& event, HostListener listener);

  // To every listener of `event`, the host's first.
  void emit(const std::string& event, const nlohmann::json& payload);
  // Only to the listeners of the window or web view labelled `target`: the one window and its
  // web view are both "main", and the host's listeners belong to neither.
  Result<void> emit_to(std::string_view target, const std::string& event,
                       const nlohmann::json& payload);

 private:
  void deliver_to_page(const std::string& event, const nlohmann::json& payload);

  PageSink page_sink_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, std::string> page_;  // listener id -> event
  std::multimap<std::string, HostListener, std::less<>> host_;
};

inline constexpr std::size_t kMaxPageListeners = 1024;
inline constexpr std::size_t kMaxEventNameBytes = 128;
// A payload, as JSON text; deliveries to the page travel as one script each.
inline constexpr std::size_t kMaxEventPayloadBytes = std::size_t{256} * 1024;

// What the host itself emits for "app:listen", named "app:<event>" for the page.
inline constexpr std::string_view kApplicationEvents[] = {"focus", "theme", "resize"};

// "event:emit" {event, payload}, "event:emit_to" {target, event, payload}, "event:listen"
// {event} (answers the listener's id), "event:unlisten" {event, id}; "app:listen" {event} and
// "app:unlisten" {event, id} for the application's own events. An event name is 1 to 128 bytes of
// letters, digits and "-/:_"; a payload at most 256 KiB as JSON.
void register_event_commands(CommandRegistry& registry, EventHub& hub);

// The script that hands `delivery` to the page: a "tavrin-bridge-event" DOM event on the document
// whose detail is the JSON text {event, payload, listeners}.
std::string page_event_script(const PageDelivery& delivery);

}  // namespace tavrin
