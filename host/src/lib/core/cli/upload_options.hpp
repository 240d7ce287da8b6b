#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link_formats.hpp"
#include "result.hpp"

namespace tavrin {

// What the program's command line asks for.
struct UploadOptions {
  enum class Action { upload, help, version };
  Action action = Action::upload;
  std::vector<std::string> files;
  const LinkFormatEntry* format = nullptr;  // never null once parsed
  std::string album_id;                     // empty: no album
  bool anonymous = false;
  // Upload a screenshot taken through the desktop's portal, instead of files.
  bool screenshot = false;
};

// Why a command line is not one the program takes; each has one text, in one table.
enum class UsageError {
  unknown_option,
  missing_value,
  unknown_format,
  empty_album,
  repeated_option,
  no_files,
  no_upload,
  screenshot_with_files,
};

// The text for `error` about `subject` (the option or value it is about; unused by some).
std::string usage_error_text(UsageError error, std::string_view subject);

// Reads the arguments after the program's name. `--help` or `--version` anywhere before "--"
// wins over everything else; otherwise the line must hold `--upload` and at least one file, or
// `--screenshot` and none.
// Fails with a usage error's text.
Result<UploadOptions> parse_upload_options(std::span<const std::string> args);

// The text `--help` prints.
std::string upload_usage(std::string_view program);

}  // namespace tavrin
