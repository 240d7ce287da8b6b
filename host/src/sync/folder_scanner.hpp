#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local_file.hpp"
#include "result.hpp"

namespace tavrin {

// True when the name has an extension (text after the last ".", not counting a leading ".") that
// lower-cases to the extension of one of kImageTypes.
bool has_image_extension(std::string_view name);

// Links that branch can make a small tree look exponentially large, and a link to "/" reaches the
// whole file system; these bound what one scan may walk.
struct ScanLimits {
  std::size_t max_entries = 200'000;  // directory entries examined, over the whole scan
  std::size_t max_depth = 64;         // directories below the scanned folder
};

// Lists every image file under `path`, depth first in directory-listing order, following symbolic
// links; a directory that is already being scanned further up the same path is skipped, and so is
// every directory of /proc, /sys and /dev that a link leads to. Fails with "Directory does not
// exist: <path>", "Failed to read <directory>: <os error>", for an image whose metadata cannot be
// read the bare os error text, or a "Folder scan stopped: ..." text naming the limit it reached.
Result<std::vector<LocalFile>> scan_local_folder(const std::string& path,
                                                 const ScanLimits& limits = {});

}  // namespace tavrin
