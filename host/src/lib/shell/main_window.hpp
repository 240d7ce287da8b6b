#pragma once

#include "gtk_compat.hpp"

namespace tavrin {

struct MainWindow {
  GtkWindow* window = nullptr;  // owned by GTK (the application keeps it until closed)
  WebKitWebView* view = nullptr;
};

// The one configured window with its web view; the view starts loading the page at once.
MainWindow create_main_window(GtkApplication* app, WebKitWebContext* context,
                              WebKitUserContentManager* content, bool controlled_by_automation);

// No GPU render node means WebKit would composite through a software GL stack, which costs
// memory and start-up time for nothing; draw without it then.
WebKitHardwareAccelerationPolicy choose_acceleration_policy();

}  // namespace tavrin
