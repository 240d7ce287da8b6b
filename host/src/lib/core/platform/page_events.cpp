/*
 * Carries named events between the host and the page. Page listeners are ids matched to an event
 * name, and host listeners are callbacks; emit() tells the host's first and then hands the page a
 * single delivery listing the matching ids. The commands registered at the end read and check
 * their arguments before the hub is touched. page_event_script() turns a delivery into the script
 * that raises it in the page.
 */
#include "page_events.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "app_config.hpp"

namespace tavrin {

// The returned id is what the page needs to stop listening. Ids keep counting up, so one that was
// dropped is not handed out again.
Result<std::uint64_t> EventHub::listen(const std::string& event) {
  if (page_.size() >= kMaxPageListeners) {
    return fail("too many event listeners: the page holds " + std::to_string(kMaxPageListeners) +
                ", the most it may");
  }
  page_.emplace(++last_id_, event);
  return last_id_;
}

// Both the id and the event name must match; an id registered for another event is left in place
// and the answer is false.
bool EventHub::unlisten(const std::string& event, std::uint64_t id) {
  const auto it = page_.find(id);
  if (it == page_.end() || it->second != event) return false;
  page_.erase(it);
  return true;
}

void EventHub::listen_in_host(const std::string& event, HostListener listener) {
  host_.emplace(event, std::move(listener));
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) {
  // A listener may listen again while it is told: the ones told are those there at the start.
  std::vector<HostListener> told;
  const auto [first, last] = host_.equal_range(event);
  for (auto it = first; it != last; ++it) told.push_back(it->second);
  // Runs over the copies, since a listener that adds another changes host_ and might otherwise
  // disturb the walk.
  for (const auto& listener : told) listener(payload);
  deliver_to_page(event, payload);
}

// Reaches only the page's listeners; host listeners hear what goes through emit().
Result<void> EventHub::emit_to(std::string_view target, const std::string& event,
                               const nlohmann::json& payload) {
  if (target != config::kMainWindow.label) {
    return fail("no window or web view labelled " + std::string(target));
  }
  deliver_to_page(event, payload);
  return {};
}

void EventHub::deliver_to_page(const std::string& event, const nlohmann::json& payload) {
  PageDelivery delivery{event, payload, {}};
  for (const auto& [id, name] : page_) {
    if (name == event) delivery.listeners.push_back(id);
  }
  // Without a matching listener or a sink the event is dropped, not kept for later.
  if (!delivery.listeners.empty() && page_sink_) page_sink_(delivery);
}

namespace {

Failure bad(const CommandArgs& args, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" +
              std::string(args.command()) + "`: " + reason);
}

Result<std::string> read_event_name(const CommandArgs& args) {
  auto name = args.text("event");
  if (!name) return name;
  const auto& text = name.value();
  // The cast matters: isalnum is undefined for negative values, which a plain char can have for
  // bytes outside ASCII.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
  if (text.empty() || text.size() > kMaxEventNameBytes || !plain) {
    // The name is cut in the message so that an overlong one does not come back in full.
    return bad(args, "event",
               "an event name is 1 to 128 letters, digits, `-`, `/`, `:` or `_`, found \"" +
                   text.substr(0, kMaxEventNameBytes) + "\"");
  }
  return name;
}

// A missing payload is read as null, so an event can be sent without one.
Result<nlohmann::json> read_payload(const CommandArgs& args) {
  const auto& all = args.all();
  if (!all.is_object() || !all.contains("payload")) return nlohmann::json(nullptr);
  const auto& payload = all["payload"];
  // The size is that of the payload written out as JSON, quotes and escapes included: the text abc
  // counts as 5 bytes. A payload exactly at the limit passes.
  const auto size = payload.dump().size();
  if (size > kMaxEventPayloadBytes) {
    return bad(
        args, "payload",
        "a payload takes at most 256 KiB (262144 bytes) as JSON, this one " + std::to_string(size));
  }
  return payload;
}

struct Emit {
  std::string target;  // empty: to all
  std::string event;
  nlohmann::json payload;
};

// Serves both emit commands. Only "event:emit_to" reads a target, so for "event:emit" it stays
// empty and the event goes to all.
Result<Emit> read_emit(const CommandArgs& args) {
  Emit emit;
  if (args.command() == "event:emit_to") {
    auto target = args.text("target");
    if (!target) return std::move(target).take_failure();
    emit.target = std::move(target).value();
  }
  auto event = read_event_name(args);
  if (!event) return std::move(event).take_failure();
  emit.event = std::move(event).value();
  auto payload = read_payload(args);
  if (!payload) return std::move(payload).take_failure();
  emit.payload = std::move(payload).value();
  return emit;
}

// Gives the name under which the hub keeps the listener: "focus" becomes "app:focus". Host code
// has to emit the prefixed name to reach it.
Result<std::string> read_app_event(const CommandArgs& args) {
  auto name = args.text("event");
  if (!name) return name;
  const auto& known = kApplicationEvents;
  if (std::find(std::begin(known), std::end(known), name.value()) == std::end(known)) {
    return bad(
        args, "event",
        "unknown variant `" + name.value() + "`, expected one of `focus`, `theme`, `resize`");
  }
  return "app:" + name.value();
}

struct Unlisten {
  std::string event;
  std::uint64_t id = 0;
};

// The name must be read just as it was for listening, prefix included, or the hub's comparison of
// names would fail.
Result<Unlisten> read_unlisten(const CommandArgs& args) {
  auto event = args.command() == "app:unlisten" ? read_app_event(args) : read_event_name(args);
  if (!event) return std::move(event).take_failure();
  auto id = args.integer_between("id", 1, INT64_MAX);
  if (!id) return std::move(id).take_failure();
  return Unlisten{std::move(event).value(), static_cast<std::uint64_t>(id.value())};
}

}  // namespace

// The detail is dumped twice: first to JSON text, then as a quoted string literal holding that
// text, so {"a":1} ends up as "{\"a\":1}". The page therefore receives a string that it has to
// parse.
std::string page_event_script(const PageDelivery& delivery) {
  const nlohmann::json detail = {
      {"event", delivery.event}, {"payload", delivery.payload}, {"listeners", delivery.listeners}};
  return "document.dispatchEvent(new CustomEvent('tavrin-bridge-event', {detail: " +
         nlohmann::json(detail.dump()).dump() + "}));";
}

// The handlers keep a reference to `hub`, which must outlive them. Their answers are JSON texts:
// null for an emit, the id as a number for a listen, and true or false for an unlisten.
void register_event_commands(CommandRegistry& registry, EventHub& hub) {
  const auto place = CommandPlace::main_thread;
  const auto emit = [&hub](const Emit& call) -> Result<std::string> {
    if (call.target.empty()) {
      hub.emit(call.event, call.payload);
    } else if (auto sent = hub.emit_to(call.target, call.event, call.payload); !sent) {
      return std::move(sent).take_failure();
    }
    return std::string("null");
  };
  registry.add("event:emit", place, read_emit, emit);
  registry.add("event:emit_to", place, read_emit, emit);
  const auto listen = [&hub](const std::string& event) -> Result<std::string> {
    auto id = hub.listen(event);
    if (!id) return std::move(id).take_failure();
    return std::to_string(id.value());
  };
  registry.add("event:listen", place, read_event_name, listen);
  registry.add("app:listen", place, read_app_event, listen);
  const auto unlisten = [&hub](const Unlisten& call) -> Result<std::string> {
    return std::string(hub.unlisten(call.event, call.id) ? "true" : "false");
  };
  registry.add("event:unlisten", place, read_unlisten, unlisten);
  registry.add("app:unlisten", place, read_unlisten, unlisten);
}

}  // namespace tavrin
