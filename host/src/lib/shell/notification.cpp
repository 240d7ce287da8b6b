#include "notification.hpp"

#include "bridge_protocol.hpp"
#include "platform_requests.hpp"

namespace tavrin {

std::string notify_for_page(GApplication* app, const nlohmann::json& args, RateLimit& limit) {
  auto request = read_notification_request(args);
  if (!request) return failed_reply(request.error());
  // GLib sends notifications over the session bus and would drop this one without a word.
  if (app == nullptr || g_application_get_dbus_connection(app) == nullptr) {
    return failed_reply("Notifications are not available: no session bus");
  }
  if (!limit.admit(RateLimit::Clock::now())) return failed_reply("too many notifications");
  auto notification = gtk::adopt(g_notification_new(request.value().title.c_str()));
  g_notification_set_body(notification.get(), request.value().body.c_str());
  const auto& id = request.value().id;
  g_application_send_notification(app, id.empty() ? nullptr : id.c_str(), notification.get());
  return std::string(1, kReplyOk) + "null";
}

std::string cancel_notification_for_page(GApplication* app, const nlohmann::json& args) {
  auto id = read_notification_cancel(args);
  if (!id) return failed_reply(id.error());
  if (app == nullptr || g_application_get_dbus_connection(app) == nullptr) {
    return failed_reply("Notifications are not available: no session bus");
  }
  g_application_withdraw_notification(app, id.value().c_str());
  return std::string(1, kReplyOk) + "null";
}

}  // namespace tavrin
