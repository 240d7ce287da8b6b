/*
 * Keeps the page's notification channels, its sets of action buttons and the list of notifications
 * still showing. Arguments arrive as JSON and are checked in full before anything is stored, so a
 * refused call leaves the book unchanged. The limits on counts and sizes keep a page from growing
 * it without end. The free functions at the end pack a notification id and an action id into one
 * text and take it apart again, which works because checked ids hold no line break.
 */
#include "notification_book.hpp"

#include <algorithm>
#include <utility>

#include "command_args.hpp"

namespace tavrin {
namespace {

// Words a refusal the same way for each command here, naming the argument and the command.
Failure bad(std::string_view command, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
              "`: " + reason);
}

// Reads the id from `at`, which may be an object nested in the arguments, while errors still name
// the command of `read`.
Result<std::string> read_id(const CommandArgs& read, std::string_view key,
                            const nlohmann::json& at) {
  const CommandArgs inner(read.command(), at);
  auto id = inner.text(key);
  if (!id) return id;
  // The length counts bytes, not characters: 21 characters of three bytes each fit with 63, 22
  // make 66 and are refused. Line breaks are barred because notification_action_target() uses one
  // as its separator.
  if (id.value().empty() || id.value().size() > kMaxNotificationIdBytes ||
      id.value().find_first_of("\n\r") != std::string::npos) {
    return bad(read.command(), key, "an id is 1 to 64 bytes on one line");
  }
  return id;
}

}  // namespace

Result<void> NotificationBook::create_channel(const nlohmann::json& args) {
  constexpr std::string_view kCommand = "notification:create_channel";
  const CommandArgs read(kCommand, args);
  auto id = read_id(read, "id", args);
  if (!id) return std::move(id).take_failure();
  auto name = read.text("name");
  if (!name) return std::move(name).take_failure();
  auto importance = read.optional_text("importance");
  if (!importance) return std::move(importance).take_failure();
  // The priority starts as normal, which is right for "default"; the chain below changes it for
  // the other three names and refuses unknown ones.
  NotificationChannel channel{id.value(), name.value(), importance.value().value_or("default"),
                              NotificationPriority::normal};
  if (channel.importance == "low") {
    channel.priority = NotificationPriority::low;
  } else if (channel.importance == "high") {
    channel.priority = NotificationPriority::high;
  } else if (channel.importance == "urgent") {
    channel.priority = NotificationPriority::urgent;
  } else if (channel.importance != "default") {
    return bad(kCommand, "importance",
               "unknown variant `" + channel.importance +
                   "`, expected one of `low`, `default`, `high`, `urgent`");
  }
  // Only a new id counts against the limit, so with 32 channels stored an existing one can still
  // be replaced.
  if (!channels_.contains(channel.id) && channels_.size() >= kMaxNotificationChannels) {
    return fail("too many notification channels: at most 32");
  }
  channels_[channel.id] = std::move(channel);
  return {};
}

// An id that is well formed but unknown is not a failure; the answer is then false.
Result<bool> NotificationBook::delete_channel(const nlohmann::json& args) {
  const CommandArgs read("notification:delete_channel", args);
  auto id = read_id(read, "id", args);
  if (!id) return std::move(id).take_failure();
  return channels_.erase(id.value()) > 0;
}

nlohmann::json NotificationBook::channels() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, channel] : channels_) {
    list.push_back({{"id", id}, {"name", channel.name}, {"importance", channel.importance}});
  }
  return list;
}

// The pointer leads into the map: it stays valid while other channels come and go, but not once
// this one is deleted. Null means there is no such channel.
const NotificationChannel* NotificationBook::channel(const std::string& id) const {
  const auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : &it->second;
}

Result<void> NotificationBook::register_action_types(const nlohmann::json& args) {
  constexpr std::string_view kCommand = "notification:register_action_types";
  const CommandArgs read(kCommand, args);
  auto types = read.list("types");
  if (!types) return std::move(types).take_failure();
  // Types are gathered here first and stored only after the whole list has passed. If an id
  // appears twice in one call, the later one wins.
  std::map<std::string, std::vector<NotificationAction>> read_types;
  for (const auto& type : *types.value()) {
    if (!type.is_object()) {
      return bad(kCommand, "types",
                 "invalid type: " + describe_json_value(type) + ", expected a map");
    }
    auto id = read_id(read, "id", type);
    if (!id) return std::move(id).take_failure();
    const CommandArgs inner(kCommand, type);
    auto actions = inner.list("actions");
    if (!actions) return std::move(actions).take_failure();
    if (actions.value()->size() > kMaxActionsPerType) {
      return bad(kCommand, "actions",
                 "a notification shows at most 3 buttons, type `" + id.value() + "` has " +
                     std::to_string(actions.value()->size()));
    }
    std::vector<NotificationAction> buttons;
    for (const auto& action : *actions.value()) {
      if (!action.is_object()) {
        return bad(kCommand, "actions",
                   "invalid type: " + describe_json_value(action) + ", expected a map");
      }
      auto action_id = read_id(read, "id", action);
      if (!action_id) return std::move(action_id).take_failure();
      auto title = CommandArgs(kCommand, action).text("title");
      if (!title) return std::move(title).take_failure();
      buttons.push_back({std::move(action_id).value(), std::move(title).value()});
    }
    read_types[id.value()] = std::move(buttons);
  }
  // Counts what the map would hold afterwards. With 31 types stored, a call with one known and one
  // new id gives 32 and passes; two new ids give 33, and none of them is stored.
  std::size_t total = action_types_.size();
  for (const auto& [id, unused] : read_types) total += action_types_.contains(id) ? 0 : 1;
  if (total > kMaxActionTypes) return fail("too many notification action types: at most 32");
  for (auto& [id, buttons] : read_types) action_types_[id] = std::move(buttons);
  return {};
}

const std::vector<NotificationAction>* NotificationBook::action_type(const std::string& id) const {
  const auto it = action_types_.find(id);
  return it == action_types_.end() ? nullptr : &it->second;
}

// Taking out the earlier entry first keeps at most one per id and moves a repeated id to the
// newest end, so it is the last to be dropped when the list is full.
void NotificationBook::shown(const std::string& id, const std::string& title,
                             const std::string& body) {
  withdrawn(id);  // a notification under the same id replaces the one before
  active_.push_back({id, title, body});
  while (active_.size() > kMaxActiveNotifications) active_.pop_front();
}

// False is an ordinary answer: the entry may have been pushed out by newer ones or withdrawn
// before.
bool NotificationBook::withdrawn(const std::string& id) {
  const auto it =
      std::find_if(active_.begin(), active_.end(), [&](const Shown& s) { return s.id == id; });
  if (it == active_.end()) return false;
  active_.erase(it);
  return true;
}

nlohmann::json NotificationBook::active() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& shown : active_) {
    list.push_back({{"id", shown.id}, {"title", shown.title}, {"body", shown.body}});
  }
  return list;
}

std::vector<std::string> NotificationBook::active_ids() const {
  std::vector<std::string> ids;
  for (const auto& shown : active_) ids.push_back(shown.id);
  return ids;
}

// The counter goes up before use, so the first id is "tavrin-1".
std::string NotificationBook::next_id() {
  return "tavrin-" + std::to_string(++last_id_);
}

std::string notification_action_target(const std::string& notification, const std::string& action) {
  return notification + "\n" + action;
}

// Accepts exactly one line break: "a\nb" gives the pair a and b, while "ab" and "a\nb\nc" give
// nullopt.
std::optional<std::pair<std::string, std::string>> read_notification_action_target(
    const std::string& target) {
  const auto line = target.find('\n');
  if (line == std::string::npos || target.find('\n', line + 1) != std::string::npos) {
    return std::nullopt;
  }
  return std::pair{target.substr(0, line), target.substr(line + 1)};
}

Result<std::vector<std::string>> read_notification_ids(const nlohmann::json& args) {
  return CommandArgs("notification:remove_active", args)
      .text_list("ids", 0, kMaxActiveNotifications);
}

// Returns the refusal text itself, not a Result. A missing or malformed rid is reported as such; a
// rid of 7 gives "request 7 was never sent".
std::string refuse_http_request_call(std::string_view command, const nlohmann::json& args) {
  auto rid = CommandArgs(command, args).integer("rid");
  if (!rid) return rid.error();
  return "url not allowed on the configured scope: request " + std::to_string(rid.value()) +
         " was never sent";
}

}  // namespace tavrin
