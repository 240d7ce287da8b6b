#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// Placeholders a document may carry where a fresh nonce belongs; the shipped page has none.
inline constexpr std::string_view kScriptNoncePlaceholder = "__TAVRIN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__TAVRIN_STYLE_NONCE__";

struct PolicyInputs {
  std::string_view configured;  // "name src src; name src ..."
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
  std::function<unsigned long long()> random_u64;  // source of nonces
};

// Builds the Content-Security-Policy header for one HTML document. Nonce placeholders in the
// document are replaced in place, one fresh number each, and the matching nonce sources and hash
// sources are appended to "script-src" / "style-src".
std::string build_content_policy(const PolicyInputs& inputs, std::string& document);

}  // namespace tavrin
