#include "local_file.hpp"

#include "json_out.hpp"
#include "text.hpp"

namespace tavrin {

void append_json(std::string& out, const LocalFile& file) {
  out += "{\"path\":";
  append_json_string(out, file.path);
  out += ",\"filename\":";
  append_json_string(out, file.filename);
  out += ",\"relative_dir\":";
  append_json_string(out, file.relative_dir);
  out += ",\"modified_at\":";
  append_json_string(out, file.modified_at);
  out += ",\"size\":";
  append_json_integer(out, file.size);
  out.push_back('}');
}

}  // namespace tavrin
