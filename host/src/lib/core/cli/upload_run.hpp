#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include "upload_options.hpp"

namespace tavrin {

// What the service lets one upload hold: the largest file and how many files at once.
struct UploadLimits {
  std::uint64_t max_file_bytes = 0;
  std::size_t max_files = 0;
};

// The limits the page falls back on when the service does not give them.
UploadLimits fallback_upload_limits(bool with_token);

// The limits of the service's upload-information answer; a field that is missing or not a
// positive number keeps its fallback.
UploadLimits upload_limits_from(const nlohmann::json& answer, bool with_token);

// What the service says of the session before anything is sent.
struct SessionCheck {
  UploadLimits limits;
  // The token was sent and the service says it no longer stands for a session.
  bool session_ended = false;
};
// Asks the service; the fallback limits when it cannot be reached or answers in a way that cannot
// be read.
SessionCheck check_session(std::string_view service_url, const std::string& token);

// Why the file at `path` cannot go under `limits`, or nullopt when it can: it is missing, is not a
// regular file, has no accepted image type, or is too large.
std::optional<std::string> refusal_of(const std::string& path, const UploadLimits& limits);

// The direct link of an upload answer, or the failure its answer gives ("Upload failed" when the
// service gives no reason).
Result<std::string> uploaded_link(const nlohmann::json& answer);

// Uploads each file in turn, the first `limits.max_files` of them, and prints the links of those
// that went to `out`, one per line in the order given, and "<file>: <reason>" to `err` for each
// that did not. Answers the exit status: 0 when all went, 1 otherwise.
int upload_files(const UploadOptions& options, const std::string& token,
                 std::string_view service_url, const UploadLimits& limits, std::FILE* out,
                 std::FILE* err);

}  // namespace tavrin
