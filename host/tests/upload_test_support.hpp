#pragma once

#include <string>

#include "file_upload.hpp"
#include "test_http_server.hpp"

namespace tavrin {

// Whether `request` carries `upload` of `bytes` as its whole body, under its own boundary.
inline bool carries_whole(const std::string& request, const FileUpload& upload,
                          const std::string& bytes) {
  const std::string type = header_value(request, "Content-Type");
  const auto at = type.find("boundary=");
  const auto head_end = request.find("\r\n\r\n");
  if (at == std::string::npos || head_end == std::string::npos) return false;
  return request.substr(head_end + 4) == build_upload_body(upload, type.substr(at + 9), bytes);
}

// `size` bytes in which every byte value comes up, in no simple repeating order.
inline std::string varied_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 256);
  return bytes;
}

}  // namespace tavrin
