#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// The window shows the page's document title; a page without one (empty or blank) leaves the
// configured title.
std::string window_title_for(std::string_view page_title, std::string_view configured);

}  // namespace tavrin
