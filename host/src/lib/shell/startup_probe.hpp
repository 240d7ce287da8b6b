#pragma once

#include "gtk_compat.hpp"

namespace tavrin {

// Benchmark builds only: prints "load-finished <ms>" and "first-paint <ms>" (wall-clock
// milliseconds since the epoch) so a runner can time start-up from outside the process.
void install_startup_probe(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace tavrin
