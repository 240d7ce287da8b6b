/*
 * Splits the configured policy into directives, swaps the nonce placeholders in the document for
 * fresh numbers, adds those nonces and the given hashes to the matching directives, and joins
 * everything into one header value. The replacement has to come before the appending, since it
 * yields the nonces the header must name.
 */
#include "content_policy.hpp"

#include <sstream>
#include <vector>

namespace tavrin {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The end of the text counts as a last separator, and a piece without a name is dropped: "a x;;
  // b" gives the two directives a and b.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::istringstream words{std::string(text.substr(start, end - start))};
    Directive d;
    if (words >> d.name) {
      std::string source;
      while (words >> source) d.sources.push_back(source);
      directives.push_back(std::move(d));
    }
    start = end + 1;
  }
  return directives;
}

std::vector<std::string> replace_placeholders(std::string& document, std::string_view placeholder,
                                              const std::function<unsigned long long()>& random) {
  std::vector<std::string> nonces;
  std::size_t pos = 0;
  while ((pos = document.find(placeholder, pos)) != std::string::npos) {
    auto nonce = std::to_string(random());
    document.replace(pos, placeholder.size(), nonce);
    // Goes on behind the inserted number, so replaced text is not searched again.
    pos += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  return nonces;
}

void append_sources(std::vector<Directive>& directives, std::string_view name,
                    const std::vector<std::string>& nonces,
                    std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  for (auto& d : directives) {
    // Sources go to directives the configured policy already has; none is created here. A nonce of
    // 42 is added as 'nonce-42', quotes included.
    if (d.name != name) continue;
    for (const auto& n : nonces) d.sources.push_back("'nonce-" + n + "'");
    for (const auto& h : hashes) d.sources.emplace_back(h);
  }
}

}  // namespace

std::string build_content_policy(const PolicyInputs& inputs, std::string& document) {
  auto directives = parse_policy(inputs.configured);
  const auto script_nonces =
      replace_placeholders(document, kScriptNoncePlaceholder, inputs.random_u64);
  const auto style_nonces =
      replace_placeholders(document, kStyleNoncePlaceholder, inputs.random_u64);
  append_sources(directives, "script-src", script_nonces, inputs.script_hashes);
  append_sources(directives, "style-src", style_nonces, inputs.style_hashes);

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace tavrin
