/*
 * Lets a WebKit automation session drive the existing main view: when a session starts, it is
 * given the application's name and version and a handler that answers its requests for a view.
 * Under TAVRIN_AUTOMATION it also registers a command that records a folder as chosen without a
 * dialog.
 */
#include "automation.hpp"

#include <string>
#include <utility>

#include "app_config.hpp"

namespace tavrin {
namespace {

// Reads the view through the pointer at request time, so the caller's variable may be filled after
// allow_automation, but must stay valid while sessions can start.
WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer data) {
  return *static_cast<WebKitWebView**>(data);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kPackageName).c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference by now; this drops ours.
  webkit_application_info_unref(info);
  gtk::connect(session, "create-web-view", on_create_web_view, data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView** main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  gtk::connect(context, "automation-started", on_automation_started, main_view);
}

#ifdef TAVRIN_AUTOMATION
namespace {

struct FolderArgs {
  std::string path;
};

Result<FolderArgs> read_folder(const CommandArgs& args) {
  auto path = args.text("path");
  if (!path) return std::move(path).take_failure();
  return FolderArgs{std::move(path).value()};
}

}  // namespace

void register_automation_commands(CommandRegistry& registry, Services& services) {
  registry.add("automation_choose_folder", CommandPlace::worker, read_folder,
               [&services](const FolderArgs& args) -> Result<std::string> {
                 auto kept = services.chosen_folders().choose(args.path);
                 if (!kept) return std::move(kept).take_failure();
                 // The page receives the JSON text null as a success without a value.
                 return std::string("null");
               });
}
#endif

}  // namespace tavrin
