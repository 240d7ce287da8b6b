#pragma once

#include "gtk_compat.hpp"

namespace tavrin {

// Keeps the view on the page scheme: links that leave it, and links asking for a new window, go
// to the user's default browser instead (web addresses only); nothing opens a second web view.
void install_navigation_guard(WebKitWebView* view);

// True for the addresses we hand to the desktop's browser.
bool is_external_web_address(const char* uri);

}  // namespace tavrin
