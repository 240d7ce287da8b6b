#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_descriptor.hpp"
#include "result.hpp"

namespace tavrin {

// Largest file the reader accepts. Its JSON form takes up to four characters per byte, so this
// keeps one answer near 1 GiB at most.
inline constexpr std::uint64_t kMaxReadFileBytes = 256ULL * 1024 * 1024;

// The whole file, refused past `limit` bytes. Fails with "Failed to read file <path>: <os error>"
// (or the too-large text, or "Not a regular file" for a device, pipe or socket, which are never
// opened).
Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path,
                                                  std::uint64_t limit = kMaxReadFileBytes);

// Streams the file into `out` as a JSON array of its byte values ("abc" gives [97,98,99]) without
// holding the bytes themselves. On failure `out` is left as it was and the failure text is
// returned, the same texts as read_file_bytes.
Result<void> append_file_as_json_bytes(const std::string& path, std::string& out,
                                       std::uint64_t limit = kMaxReadFileBytes);

// A regular file opened for reading, with the size it had when it was opened.
struct OpenedFile {
  FileDescriptor fd;
  std::uint64_t size = 0;
};

// Opens a regular file to be read later by someone else, checked as read_file_bytes checks it
// (same texts, same limit); a directory fails with "Is a directory (os error 21)".
Result<OpenedFile> open_regular_file(const std::string& path,
                                     std::uint64_t limit = kMaxReadFileBytes);

}  // namespace tavrin
