#pragma once

#include <cstddef>
#include <string_view>

namespace tavrin {

// Deepest nesting of arrays and objects taken from outside the process (the page's calls, the
// service's answers, store files). nlohmann::json copies and writes a value recursively, so a
// value nested a hundred thousand levels deep, a few hundred kilobytes of brackets, overflows the
// stack of whichever thread copies or answers it.
inline constexpr std::size_t kMaxJsonDepth = 128;

// True when no array or object in the JSON text `text` lies deeper than `max_depth` levels
// (the outermost value being level 1). Meant for text that parsed: brackets inside strings do not
// count.
bool json_nesting_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace tavrin
