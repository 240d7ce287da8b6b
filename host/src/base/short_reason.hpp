#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// The most characters a reason keeps; a longer one is cut and ends in "…".
inline constexpr std::size_t kMostReasonCharacters = 120;

// A reason the service gives, as one short line of UTF-8: an error page (a proxy's HTML, many
// lines long) is told by its title, else its first heading, else its text; every run of white
// space becomes one space, and what is left is cut to kMostReasonCharacters. The page shortens
// the reasons it makes itself in the same way, so the two read alike.
std::string short_reason(std::string_view text);

// "Server error (<status>): <short reason>", or "Server error (<status>)" when the answer says
// nothing: what an answer that is not JSON fails with.
std::string server_error_text(long status, std::string_view body);

}  // namespace tavrin
