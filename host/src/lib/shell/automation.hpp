#pragma once

#include "command_registry.hpp"
#include "gtk_compat.hpp"
#include "services.hpp"

namespace tavrin {

// Lets a WebDriver session drive the main view (test builds only).
void allow_automation(WebKitWebContext* context, WebKitWebView** main_view);

#ifdef TAVRIN_AUTOMATION
// "automation_choose_folder" {path}: keeps the folder as chosen, as picking it in the folder
// chooser does, for the tests that set sync jobs up without the dialog. Registered only in test
// builds started with --automation.
void register_automation_commands(CommandRegistry& registry, Services& services);
#endif

}  // namespace tavrin
