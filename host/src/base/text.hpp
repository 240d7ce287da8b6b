#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// Copies bytes, replacing every sequence that is not valid UTF-8 with U+FFFD (one per maximal
// invalid subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends `text` to `out` as a JSON string literal (quotes included).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavrin
