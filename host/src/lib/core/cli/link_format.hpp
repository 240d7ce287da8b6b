#pragma once

#include <string>
#include <string_view>

#include "link_formats.hpp"

namespace tavrin {

// The entry named `format`, or null for a name the table does not have.
const LinkFormatEntry* find_link_format(std::string_view format);

// The link to the image at `url`, named `name`, in the entry's form: each field encoded as the
// entry says, so that neither can end the surrounding syntax early.
std::string format_link(const LinkFormatEntry& entry, std::string_view url, std::string_view name);

// The format names, as "url|markdown|...", for the usage text.
std::string link_format_names(std::string_view separator);

}  // namespace tavrin
