#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

// Called after the new content is written and synced, before it replaces the old file; a failure
// stops the write there, as a crash would.
using BeforeRename = std::function<Result<void>()>;

// Replaces `file` with `bytes` so that a crash leaves either the old or the new content: a
// temporary file in the same directory (with `mode`), fsync, rename over `file`, fsync of the
// directory. Failures carry the system's text alone; the temporary file does not stay behind.
Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                     mode_t mode, const BeforeRename& before_rename = {});

// A whole file of at most `limit` bytes; symbolic links are not followed, and only a regular file
// is read: the open does not wait (a FIFO with no writer), and a FIFO or device is refused before
// any byte is read. Failures carry the system's text, "larger than <limit> bytes" or "not a
// regular file".
Result<std::string> read_file_up_to(const std::filesystem::path& file, std::size_t limit);

}  // namespace tavrin
