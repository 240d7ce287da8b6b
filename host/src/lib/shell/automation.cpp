/*
 * Offers the existing main view to a WebKit automation session instead of making a new one. The
 * context announces the session, which is then given the application's name and asks for its view
 * through a signal of its own.
 */
#include "automation.hpp"

#include <string>

#include "app_config.hpp"

namespace tavrin {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer data) {
  // Read when the session asks, so the view may be set after allow_automation; the variable itself
  // must stay alive.
  return *static_cast<WebKitWebView**>(data);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kPackageName).c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  gtk::connect(session, "create-web-view", on_create_web_view, data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView** main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  gtk::connect(context, "automation-started", on_automation_started, main_view);
}

}  // namespace tavrin
