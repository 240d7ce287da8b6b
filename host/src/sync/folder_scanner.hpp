#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "local_file.hpp"
#include "result.hpp"

namespace tavrin {

inline constexpr std::array<std::string_view, 6> kImageExtensions{"jpg", "jpeg", "png",
                                                                  "gif", "ico",  "webp"};

// True when the name has an extension (text after the last ".", not counting a leading ".") that
// lower-cases to one of kImageExtensions.
bool has_image_extension(std::string_view name);

// Lists every image file under `path`, depth first in directory-listing order, following symbolic
// links; a directory that is already being scanned further up the same path is skipped. Fails with
// "Directory does not exist: <path>", "Failed to read <directory>: <os error>" or, for an image
// whose metadata cannot be read, the bare os error text.
Result<std::vector<LocalFile>> scan_local_folder(const std::string& path);

}  // namespace tavrin
