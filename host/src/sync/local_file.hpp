#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// One image file found by the folder scanner. Texts are valid UTF-8 (bytes of names that are not
// are replaced by U+FFFD; `filename` is empty for such a name).
struct LocalFile {
  std::string path;
  std::string filename;
  std::string relative_dir;
  std::string modified_at;
  std::int64_t size = 0;

  bool operator==(const LocalFile&) const = default;
};

// {"path":…,"filename":…,"relative_dir":…,"modified_at":…,"size":…}
void append_json(std::string& out, const LocalFile& file);

}  // namespace tavrin
