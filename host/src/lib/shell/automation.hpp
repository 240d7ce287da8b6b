#pragma once

#include "gtk_compat.hpp"

namespace tavrin {

// Lets a WebDriver session drive the main view (test builds only).
void allow_automation(WebKitWebContext* context, WebKitWebView** main_view);

}  // namespace tavrin
