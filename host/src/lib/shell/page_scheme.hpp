#pragma once

#include "gtk_compat.hpp"

namespace tavrin {

// Serves the compiled-in page under the page scheme of `context`.
void register_page_scheme(WebKitWebContext* context);

}  // namespace tavrin
