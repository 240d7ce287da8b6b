#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "gtk_compat.hpp"
#include "rate_limit.hpp"

namespace tavrin {

// "notification:notify": hands {title, body} to the desktop's notification service as a
// notification of `app`, unless `limit` refuses it ("too many notifications"); returns the
// bridge reply (null on success).
std::string notify_for_page(GApplication* app, const nlohmann::json& args, RateLimit& limit);

// "notification:cancel": withdraws the notification sent with {id}; returns the bridge reply.
std::string cancel_notification_for_page(GApplication* app, const nlohmann::json& args);

}  // namespace tavrin
