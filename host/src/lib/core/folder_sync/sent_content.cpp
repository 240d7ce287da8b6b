/*
 * Wraps a file opener so that each opened file also carries its content's hash and whether that
 * content was seen before. The returned opener opens the file, takes the hash from an earlier
 * upload's record when size and modification time match, and otherwise computes it. It then looks
 * the hash up among those seen, adding it if new. Calls and copies of the opener share these maps.
 */
#include "sent_content.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tavrin {
namespace {

constexpr std::size_t kHashBytes = crypto_generichash_BYTES;
constexpr std::size_t kPiece = std::size_t{256} * 1024;

std::string hex_of(std::span<const unsigned char> bytes) {
  // sodium_bin2hex also writes a closing zero byte, which pop_back drops: 32 bytes need 65
  // characters and leave 64.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

Result<std::string> hash_of(UploadFileSource& source, std::uint64_t size, const std::string& path) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kHashBytes);
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t at = 0;
  while (at < size) {
    auto read = source.read_at(at, piece);
    if (!read) return std::move(read).take_failure();
    if (read.value() == 0) break;
    crypto_generichash_update(&state, piece.data(), read.value());
    at += read.value();
  }
  // Reads that end early leave `at` below `size`, and reads that run past it leave it above; both
  // fail, so a hash covers exactly `size` bytes.
  if (at != size) {
    return fail("Failed to read file " + path + ": the file changed while it was read (" +
                std::to_string(at) + " of " + std::to_string(size) + " bytes)");
  }
  std::array<unsigned char, kHashBytes> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hex_of(hash);
}

std::string modified_seconds(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec);
}

struct SentSoFar {
  std::mutex mutex;
  std::map<std::string, UploadedContent> by_path;
  // Each content sent, with the service's name for it when known.
  std::map<std::string, std::optional<std::string>> by_hash;
};

Result<OpenedUploadFile> open_and_compare(const OpenUploadFile& open, SentSoFar& sent,
                                          const std::string& path) {
  auto opened = open(path);
  if (!opened) return std::move(opened).take_failure();
  OpenedUploadFile file = std::move(opened).value();
  std::optional<std::string> hash;
  {
    // The lock ends with this block, so that hashing a large file does not hold up other opens.
    const std::lock_guard lock(sent.mutex);
    const auto record = sent.by_path.find(path);
    if (record != sent.by_path.end() &&
        static_cast<std::uint64_t>(record->second.size) == file.size &&
        record->second.modified_at == modified_seconds(path)) {
      hash = record->second.content_hash;
    }
  }
  if (!hash) {
    auto computed = hash_of(*file.source, file.size, path);
    if (!computed) return std::move(computed).take_failure();
    hash = std::move(computed).value();
  }
  const std::lock_guard lock(sent.mutex);
  // Look-up and insertion are one step under the lock: of two files with equal content opened at
  // once, just one finds its hash new.
  const auto [known, added] = sent.by_hash.try_emplace(*hash, std::nullopt);
  if (!added) {
    file.already_sent = true;
    file.sent_as = known->second;
  }
  file.content_hash = std::move(hash);
  return file;
}

}  // namespace

OpenUploadFile opener_skipping_sent_content(OpenUploadFile open,
                                            std::vector<UploadedContent> uploaded) {
  // Picks the fastest BLAKE2b this processor runs; without it the plain one still hashes.
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;
  auto sent = std::make_shared<SentSoFar>();
  for (auto& content : uploaded) {
    sent->by_hash.try_emplace(content.content_hash, content.remote_image_id);
    // Copied first, because the next call moves `content` itself into the map.
    std::string path = content.path;
    sent->by_path.emplace(std::move(path), std::move(content));
  }
  return [open = std::move(open), sent](const std::string& path) {
    return open_and_compare(open, *sent, path);
  };
}

}  // namespace tavrin
