/*
 * Sends the page's notifications through the GApplication, withdraws them, and reports clicks on
 * their buttons back to the page. `host.notifications` supplies channels, action types and ids,
 * and is told what was shown or withdrawn so that it matches what GLib was asked to do. Buttons
 * share one application action, which `install_notification_actions` must have registered for
 * `on_action` to hear of a click; the button's target string says which notification and which
 * action was meant.
 */
#include "notification.hpp"

#include "bridge_protocol.hpp"
#include "command_args.hpp"
#include "platform_requests.hpp"

namespace tavrin {
namespace {

// Registered under this bare name, but buttons must refer to it with the "app." prefix.
constexpr const char* kActionName = "tavrin-notification-action";
constexpr const char* kNoBus = "Notifications are not available: no session bus";

// The result is borrowed, and null while there is no window or the window belongs to no
// application.
GApplication* application_of(const BridgeHost& host) {
  GtkApplication* app = host.window != nullptr ? gtk_window_get_application(host.window) : nullptr;
  return app != nullptr ? gtk::as_application(app) : nullptr;
}

bool has_bus(GApplication* app) {
  return app != nullptr && g_application_get_dbus_connection(app) != nullptr;
}

GNotificationPriority priority_of(NotificationPriority priority) {
  switch (priority) {
    case NotificationPriority::low:
      return G_NOTIFICATION_PRIORITY_LOW;
    case NotificationPriority::high:
      return G_NOTIFICATION_PRIORITY_HIGH;
    case NotificationPriority::urgent:
      return G_NOTIFICATION_PRIORITY_URGENT;
    case NotificationPriority::normal:
      break;
  }
  return G_NOTIFICATION_PRIORITY_NORMAL;
}

std::string ok_null() {
  return std::string(1, kReplyOk) + "null";
}

// A click without a parameter, before the services exist, or with a target that cannot be read is
// dropped. Otherwise a target made from "n1" and "open" reaches the page as {id: "n1", actionId:
// "open"}.
void on_action(GSimpleAction* /*action*/, GVariant* parameter, gpointer data) {
  auto& host = *static_cast<BridgeHost*>(data);
  if (parameter == nullptr || host.services == nullptr) return;
  const auto target = read_notification_action_target(g_variant_get_string(parameter, nullptr));
  if (!target) return;
  host.services->events().emit("notification:action",
                               {{"id", target->first}, {"actionId", target->second}});
}

}  // namespace

std::string notify_for_page(BridgeHost& host, const nlohmann::json& args) {
  auto request = read_notification_request(args);
  if (!request) return failed_reply(request.error());
  const auto& asked = request.value();
  const NotificationChannel* channel = nullptr;
  // An empty id means the page named no channel, and the notification keeps GLib's normal
  // priority; an unknown id is refused instead of ignored.
  if (!asked.channel_id.empty()) {
    channel = host.notifications.channel(asked.channel_id);
    if (channel == nullptr) return failed_reply("no notification channel " + asked.channel_id);
  }
  const std::vector<NotificationAction>* actions = nullptr;
  if (!asked.action_type_id.empty()) {
    actions = host.notifications.action_type(asked.action_type_id);
    if (actions == nullptr) {
      return failed_reply("no notification action type " + asked.action_type_id);
    }
  }
  GApplication* app = application_of(host);
  // GLib sends notifications over the session bus and would drop this one without a word.
  if (!has_bus(app)) return failed_reply(kNoBus);
  // Asked after the other refusals, so a malformed request or a missing bus never gets as far as
  // the rate limit.
  if (!host.page_notifications.admit(RateLimit::Clock::now())) {
    return failed_reply("too many notifications");
  }
  // Every notification gets an id, so that the page can list and withdraw it.
  const std::string id = asked.id.empty() ? host.notifications.next_id() : asked.id;
  auto notification = gtk::adopt(g_notification_new(asked.title.c_str()));
  g_notification_set_body(notification.get(), asked.body.c_str());
  if (channel != nullptr)
    g_notification_set_priority(notification.get(), priority_of(channel->priority));
  if (actions != nullptr) {
    const std::string detailed = std::string("app.") + kActionName;
    for (const auto& action : *actions) {
      // The target carries both ids because the shared action has nothing else to tell buttons
      // apart. The new variant's floating reference is taken over by the notification.
      g_notification_add_button_with_target_value(
          notification.get(), action.title.c_str(), detailed.c_str(),
          g_variant_new_string(notification_action_target(id, action.id).c_str()));
    }
  }
  // Sending under an id that is still showing replaces the earlier notification.
  g_application_send_notification(app, id.c_str(), notification.get());
  host.notifications.shown(id, asked.title, asked.body);
  return ok_null();
}

std::string cancel_notification_for_page(BridgeHost& host, const nlohmann::json& args) {
  auto id = read_notification_cancel(args);
  if (!id) return failed_reply(id.error());
  GApplication* app = application_of(host);
  if (!has_bus(app)) return failed_reply(kNoBus);
  // Asked of GLib whether or not the id is recorded as shown; withdrawing an unknown one does
  // nothing.
  g_application_withdraw_notification(app, id.value().c_str());
  host.notifications.withdrawn(id.value());
  return ok_null();
}

// With `all` set, `args` is not read.
std::string remove_active_for_page(BridgeHost& host, const nlohmann::json& args, bool all) {
  std::vector<std::string> ids;
  if (all) {
    ids = host.notifications.active_ids();
  } else {
    auto given = read_notification_ids(args);
    if (!given) return failed_reply(given.error());
    ids = std::move(given).value();
  }
  GApplication* app = application_of(host);
  // Checked before the loop, so a refused call leaves the records untouched.
  if (!has_bus(app)) return failed_reply(kNoBus);
  for (const auto& id : ids) {
    // Only ids that `withdrawn` confirms go on to GLib; others are passed over and the reply is
    // still null.
    if (host.notifications.withdrawn(id)) g_application_withdraw_notification(app, id.c_str());
  }
  return ok_null();
}

// Call it once the window belongs to its application, as nothing is installed otherwise. The
// handler keeps a bare pointer to `host`, which must outlive the action.
void install_notification_actions(BridgeHost& host) {
  GApplication* app = application_of(host);
  if (app == nullptr) return;
  // The string parameter type is what lets `on_action` read its parameter as a string. The action
  // map takes its own reference, so ours may go at the end.
  auto action = gtk::adopt(g_simple_action_new(kActionName, G_VARIANT_TYPE_STRING));
  gtk::connect(action.get(), "activate", on_action, &host);
  g_action_map_add_action(gtk::as_action_map(app), gtk::as_action(action.get()));
}

}  // namespace tavrin
