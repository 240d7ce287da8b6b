/*
 * Covers the update check from request to offer: it fills in the endpoint's address, reads the
 * answer and derives a file name for the download. compare_versions decides whether an offer is
 * newer, and the package check uses it again on the signed version. The functions keep no state
 * between calls.
 */
#include "update_offer.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

std::string percent_encode(std::string_view value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : value) {
    // A negative char would be invalid for isalnum and would index before the digit table.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0xF];
    }
  }
  return encoded;
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contains the placeholder cannot
  // make this loop endless.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// Returns at least one part, and empty parts are kept: "1..2" gives "1", "" and "2". Callers rely
// on this to refuse stray separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// `pre` holds views into the parsed text, which must outlive the Version.
struct Version {
  std::uint64_t core[3] = {0, 0, 0};
  std::vector<std::string_view> pre;
};

// "1.4.0-rc.2+b7" gives the core 1, 4, 0 and the pre-release parts "rc" and "2".
std::optional<Version> parse_version(std::string_view text) {
  // Build data goes first, since a hyphen inside it would otherwise look like the start of a
  // pre-release.
  text = text.substr(0, text.find('+'));
  const auto dash = text.find('-');
  const auto core = split(text.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  Version version;
  for (std::size_t i = 0; i < 3; ++i) {
    // Eighteen digits fit in 64 bits, so stoull cannot throw here.
    if (!all_digits(core[i]) || core[i].size() > 18) return std::nullopt;
    version.core[i] = std::stoull(std::string(core[i]));
  }
  if (dash != std::string_view::npos) {
    version.pre = split(text.substr(dash + 1), '.');
    for (const auto part : version.pre) {
      if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
          })) {
        return std::nullopt;
      }
    }
  }
  return version;
}

// Numbers are compared without converting them, so their length has no limit: 9 comes before 10
// because it is shorter, 10 before 12 by text. A number comes before a word, and two words compare
// by their characters.
int compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  } else if (a_number != b_number) {
    return a_number ? -1 : 1;
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

Failure bad_answer(std::string_view reason) {
  return fail("invalid update answer: " + std::string(reason));
}

// A missing field and a null one count the same: a failure when required, else an empty string. A
// value of another type fails even for an optional field.
Result<std::string> text_field(const nlohmann::json& answer, const char* key, bool required) {
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) {
    if (required) return bad_answer(std::string("no `") + key + "`");
    return std::string();
  }
  if (!it->is_string()) return bad_answer(std::string("`") + key + "` is not text");
  return it->get<std::string>();
}

}  // namespace

std::string fill_update_endpoint(std::string_view endpoint, std::string_view target,
                                 std::string_view arch, std::string_view current_version) {
  std::string url(endpoint);
  // Encoding turns braces into %7B and %7D, so one value cannot bring in a placeholder that a
  // later pass would fill.
  replace_all(url, "{{target}}", percent_encode(target));
  replace_all(url, "{{arch}}", percent_encode(arch));
  replace_all(url, "{{current_version}}", percent_encode(current_version));
  return url;
}

std::string machine_architecture() {
  utsname names{};
  if (::uname(&names) != 0) return "unknown";
  return names.machine;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  if (!left || !right) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (left->core[i] != right->core[i]) return left->core[i] < right->core[i] ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (left->pre.empty() || right->pre.empty()) {
    // 1.2.0-rc.1 comes before 1.2.0, so the side without pre-release parts wins; with none on
    // either side they are equal.
    return left->pre.empty() == right->pre.empty() ? 0 : (left->pre.empty() ? 1 : -1);
  }
  const auto common = std::min(left->pre.size(), right->pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int order = compare_identifiers(left->pre[i], right->pre[i]); order != 0) {
      return order;
    }
  }
  // All shared parts are equal, so the longer list is the later version: "rc" comes before "rc.1".
  if (left->pre.size() == right->pre.size()) return 0;
  return left->pre.size() < right->pre.size() ? -1 : 1;
}

Result<std::optional<UpdateOffer>> read_update_answer(unsigned status, std::string_view body,
                                                      std::string_view current_version) {
  if (status == 204 || status == 404) return std::optional<UpdateOffer>();
  if (status != 200) return fail("update check failed: HTTP status " + std::to_string(status));
  if (body.size() > kMaxUpdateAnswerBytes) return bad_answer("too large");
  // With exceptions off, broken JSON gives a discarded value, which is not an object, so the next
  // check catches both cases.
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) return bad_answer("not a JSON object");
  UpdateOffer offer;
  auto version = text_field(answer, "version", true);
  if (!version) return std::move(version).take_failure();
  offer.version = std::move(version).value();
  const auto newer = compare_versions(offer.version, current_version);
  if (!newer) return bad_answer("`version` is not a version: " + offer.version);
  // Decided before the other fields are read, so an answer without news needs no address or
  // signature.
  if (*newer <= 0) return std::optional<UpdateOffer>();
  auto notes = text_field(answer, "notes", false);
  if (!notes) return std::move(notes).take_failure();
  offer.notes = std::move(notes).value();
  auto url = text_field(answer, "url", true);
  if (!url) return std::move(url).take_failure();
  offer.url = std::move(url).value();
  if (!offer.url.starts_with("https://") && !offer.url.starts_with("http://")) {
    return bad_answer("`url` is not a web address");
  }
  auto signature = text_field(answer, "signature", false);
  if (!signature) return std::move(signature).take_failure();
  // A missing, null or empty signature ends here, with the same message read_minisign_signature
  // gives for empty text.
  if (signature.value().empty()) return fail("update signature is missing");
  offer.signature = std::move(signature).value();
  return std::optional<UpdateOffer>(std::move(offer));
}

std::string package_file_name(std::string_view url, std::string_view fallback) {
  // Cut before looking for the last slash, because a query may contain one: "/dl/app.deb?from=/x"
  // must give "app.deb".
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  const auto name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  // The ban on a leading dot also rules out "." and "..". A percent sign is not allowed, so
  // "my%20app.deb" yields the fallback, which is returned as given.
  const bool plain =
      !name.empty() && name.size() <= 128 && name.front() != '.' &&
      std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
      });
  return std::string(plain ? name : fallback);
}

}  // namespace tavrin
