#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tavrin {

// One file of the built page, stored Brotli-compressed inside the executable.
struct PageFile {
  std::string_view key;  // path inside the built page directory, with a leading "/"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t plain_size;
};

// The built page: files sorted by key, and the CSP hash sources of its scripts and of each
// document's inline content, all computed when the program was built.
struct PageBundle {
  std::span<const PageFile> files;
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
};

// The page compiled into this executable (generated at build time).
const PageBundle& compiled_page();

const PageFile* find_page_file(const PageBundle& bundle, std::string_view key);

}  // namespace tavrin
