#include "os_error.hpp"

#include <cstring>

namespace tavrin {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  std::string out(text);
  out += " (os error ";
  out += std::to_string(error_number);
  out += ')';
  return out;
}

}  // namespace tavrin
