/*
 * Finds a file by binary search, which relies on the table being sorted by key; an unknown key
 * gives null.
 */
#include "page_files.hpp"

#include <algorithm>

namespace tavrin {

const PageFile* find_page_file(const PageBundle& bundle, std::string_view key) {
  const auto it = std::lower_bound(bundle.files.begin(), bundle.files.end(), key,
                                   [](const PageFile& f, std::string_view k) { return f.key < k; });
  if (it == bundle.files.end() || it->key != key) return nullptr;
  return &*it;
}

}  // namespace tavrin
