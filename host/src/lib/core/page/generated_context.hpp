#pragma once

#include "page_files.hpp"
#include "result.hpp"

namespace tavrin {

// Checks that the compiled-in configuration and page can serve a window at all.
Result<void> check_generated_context(const PageBundle& page);

}  // namespace tavrin
