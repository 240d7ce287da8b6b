#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

// The endpoint with "{{target}}", "{{arch}}" and "{{current_version}}" replaced, each value
// percent-encoded so that it stays one path segment.
std::string fill_update_endpoint(std::string_view endpoint, std::string_view target,
                                 std::string_view arch, std::string_view current_version);

// The processor architecture as the kernel names it (uname's machine, e.g. "x86_64").
std::string machine_architecture();

// An update the service offers.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string url;        // http or https
  std::string signature;  // the package's signature file, as text or Base64
};

// The largest answer of the update endpoint that is read.
inline constexpr std::size_t kMaxUpdateAnswerBytes = std::size_t{64} * 1024;

// The endpoint's answer: 204 or 404 mean no update; 200 carries a JSON object
// {version, notes, url, signature}. An offer whose version is not newer than `current_version`
// counts as no update. Anything else is a failure, which the updater keeps from the user.
Result<std::optional<UpdateOffer>> read_update_answer(unsigned status, std::string_view body,
                                                      std::string_view current_version);

// Semantic versions compared by precedence: negative, zero or positive; nullopt when either is
// not a version ("1.2.3", optionally with "-pre.release" and "+build").
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// A file name for a downloaded package: the last segment of `url` when it is a plain name of
// letters, digits, '.', '_', '-' (not starting with '.'), else `fallback`.
std::string package_file_name(std::string_view url, std::string_view fallback);

}  // namespace tavrin
