#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// One image file found by the folder scanner.
struct LocalFile {
  std::string path;
  std::string filename;
  std::string relative_dir;
  std::string modified_at;
  std::int64_t size = 0;
};

}  // namespace tavrin
