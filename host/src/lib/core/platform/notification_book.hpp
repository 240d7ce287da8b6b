#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// The desktop has no notification channels: a channel here names the priority its notifications
// are shown with ("low", "default", "high", "urgent", the desktop's four), plus a name for the
// page's own lists.
enum class NotificationPriority { low, normal, high, urgent };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string importance;  // "low", "default", "high" or "urgent"
  NotificationPriority priority = NotificationPriority::normal;
};

struct NotificationAction {
  std::string id;
  std::string title;
};

// What the page set up for its notifications, and those shown and not withdrawn. Main thread
// only, like the notifications themselves.
class NotificationBook {
 public:
  // "notification:create_channel" {id, name, importance}: a channel with that id is replaced.
  Result<void> create_channel(const nlohmann::json& args);
  // "notification:delete_channel" {id}: whether there was one.
  Result<bool> delete_channel(const nlohmann::json& args);
  nlohmann::json channels() const;
  const NotificationChannel* channel(const std::string& id) const;

  // "notification:register_action_types" {types: [{id, actions: [{id, title}]}]}: each type
  // with that id is replaced. A desktop shows at most 3 buttons on a notification.
  Result<void> register_action_types(const nlohmann::json& args);
  const std::vector<NotificationAction>* action_type(const std::string& id) const;

  // A notification shown under `id` (the newest last); the oldest are forgotten past
  // kMaxActiveNotifications, as the desktop itself lets them go.
  void shown(const std::string& id, const std::string& title, const std::string& body);
  // Whether it was still counted as shown.
  bool withdrawn(const std::string& id);
  nlohmann::json active() const;
  std::vector<std::string> active_ids() const;
  // An id for a notification the page gave none.
  std::string next_id();

 private:
  std::map<std::string, NotificationChannel> channels_;
  std::map<std::string, std::vector<NotificationAction>> action_types_;
  struct Shown {
    std::string id;
    std::string title;
    std::string body;
  };
  std::deque<Shown> active_;
  std::size_t last_id_ = 0;
};

inline constexpr std::size_t kMaxNotificationChannels = 32;
inline constexpr std::size_t kMaxActionTypes = 32;
inline constexpr std::size_t kMaxActionsPerType = 3;
inline constexpr std::size_t kMaxActiveNotifications = 64;
inline constexpr std::size_t kMaxNotificationIdBytes = 64;

// The text an action button carries back when the user presses it, and its reading: the
// notification's id and the action's, neither holding a line break.
std::string notification_action_target(const std::string& notification, const std::string& action);
std::optional<std::pair<std::string, std::string>> read_notification_action_target(
    const std::string& target);

// "notification:remove_active" {ids}: at most 64 texts.
Result<std::vector<std::string>> read_notification_ids(const nlohmann::json& args);

// "http:fetch_read_body" and "http:fetch_cancel" {rid}: no request is ever sent, so there is
// no body to read or request to cancel; the refusal reads as fetch's does.
std::string refuse_http_request_call(std::string_view command, const nlohmann::json& args);

}  // namespace tavrin
