#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "command_bridge.hpp"
#include "gtk_compat.hpp"

namespace tavrin {

// "notification:notify": hands {title, body} to the desktop's notification service as a
// notification of the application, with the priority of its channel and the buttons of its
// action type, unless the rate limit refuses it ("too many notifications"); returns the bridge
// reply (null on success).
std::string notify_for_page(BridgeHost& host, const nlohmann::json& args);

// "notification:cancel": withdraws the notification sent with {id}; returns the bridge reply.
std::string cancel_notification_for_page(BridgeHost& host, const nlohmann::json& args);

// "notification:remove_active" {ids} (withdraws those of them still shown) and
// "notification:remove_all_active": return the bridge reply.
std::string remove_active_for_page(BridgeHost& host, const nlohmann::json& args, bool all);

// The application action that a notification's button activates: the page hears of it as the
// event "notification:action" {id, actionId}.
void install_notification_actions(BridgeHost& host);

}  // namespace tavrin
