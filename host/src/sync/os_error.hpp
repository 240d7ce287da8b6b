#pragma once

#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

// The system's text for an errno value followed by " (os error N)", e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace tavrin
