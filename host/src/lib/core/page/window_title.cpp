/*
 * Takes the page title as it is, untrimmed, unless it is empty or all ASCII whitespace.
 */
#include "window_title.hpp"

namespace tavrin {

std::string window_title_for(std::string_view page_title, std::string_view configured) {
  const bool blank = page_title.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
  return std::string(blank ? configured : page_title);
}

}  // namespace tavrin
