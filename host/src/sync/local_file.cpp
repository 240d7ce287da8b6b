/*
 * Renders one scanned file as a JSON object whose closing brace is written when the temporary
 * writer is destroyed.
 */
#include "local_file.hpp"

#include "json_out.hpp"

namespace tavrin {

void append_json(std::string& out, const LocalFile& file) {
  JsonObjectWriter(out)
      .text("path", file.path)
      .text("filename", file.filename)
      .text("relative_dir", file.relative_dir)
      .text("modified_at", file.modified_at)
      .integer("size", file.size);
}

}  // namespace tavrin
