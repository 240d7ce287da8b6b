/*
 * Trades local files for random one-time URLs and answers the requests for them. A grant opens the
 * file and stores it under a new token; a request is checked for its view, address and method, and
 * only then claims the token, which takes the file out of the map. Expiry has no timer: old
 * entries are dropped whenever a grant or a claim runs. The map is used only under the mutex,
 * while opening files and drawing tokens happen outside it.
 */
#include "page_file_grants.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "app_config.hpp"
#include "page_server.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kFilePath = "/local-file/";
constexpr std::size_t kTokenBytes = 32;

std::string files_url_prefix() {
  return std::string(config::kPageOrigin) + std::string(kFilePath);
}

Result<std::string> random_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
  // continues until all 32 are filled. They become 64 hexadecimal digits.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("no random source for the file's URL");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4U]);
    token.push_back(kHex[byte & 0xFU]);
  }
  return token;
}

PageFileAnswer refusal(int status, std::string text) {
  return PageFileAnswer{status, std::move(text), std::nullopt};
}

}  // namespace

// The caller must hold the mutex. An entry whose expiry equals `now` is already gone.
void PageFileGrants::drop_expired(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.expires <= now; });
}

Result<PageFileGrants::Grant> PageFileGrants::grant(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::move(opened).take_failure();
  auto token = random_token();
  if (!token) return std::move(token).take_failure();
  // Read now, because the opened file is moved into its entry below.
  const std::uint64_t size = opened.value().size;

  const std::lock_guard lock(mutex_);
  const auto now = options_.now();
  drop_expired(now);
  // A page that went away, or a fetch that failed, leaves its grant behind; the oldest waiting
  // grant gives way rather than every later file being refused.
  if (!entries_.empty() && entries_.size() >= options_.capacity) {
    // Every entry gets the same lifetime, so the earliest expiry marks the oldest grant. The check
    // for an empty map keeps a capacity of zero from erasing the end iterator.
    entries_.erase(std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; }));
  }
  entries_.emplace(token.value(), Entry{std::move(opened).value(), now + options_.lifetime});
  return Grant{files_url_prefix() + token.value(), size};
}

std::optional<OpenedFile> PageFileGrants::claim(std::string_view token) {
  const std::lock_guard lock(mutex_);
  drop_expired(options_.now());
  const auto found = entries_.find(token);
  if (found == entries_.end()) return std::nullopt;
  // The file must be moved out before the erase destroys its entry.
  OpenedFile file = std::move(found->second.file);
  entries_.erase(found);
  return file;
}

PageFileGrants& page_file_grants() {
  static PageFileGrants grants;
  return grants;
}

bool is_page_file_url(std::string_view uri) {
  return uri.starts_with(files_url_prefix());
}

PageFileAnswer answer_page_file_request(PageFileGrants& grants, std::string_view uri,
                                        std::string_view method, std::string_view view_uri) {
  if (!is_page_url(view_uri, config::kPageOrigin) || !is_page_file_url(uri)) {
    return refusal(403, "not the application page");
  }
  if (method != "GET") return refusal(405, "only GET reads a file");
  auto token = uri.substr(files_url_prefix().size());
  // A query or fragment is not part of the token: "ab12?x=1" claims "ab12".
  token = token.substr(0, token.find_first_of("?#"));
  auto file = grants.claim(token);
  if (!file) return refusal(404, "file not found: unknown, already read or expired");
  return PageFileAnswer{200, {}, std::move(file)};
}

}  // namespace tavrin
