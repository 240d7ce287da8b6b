/*
 * Turns a downloaded package, its signature text and a public key text into a VerifiedPackage, or
 * into a failure saying what was wrong. The readers accept plain or Base64-wrapped input and copy
 * what they need into fixed-size structs, so the results do not depend on the input text.
 * verify_update_package sets the order: read the key, read the signature, verify both signatures,
 * and only then take the version from the trusted comment and compare it with the offered and
 * running ones. The first step that fails ends the run, and no package comes out.
 */
#include "minisign.hpp"

#include "update_offer.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space belongs to the prefix, so the signed comment text starts right after these 17
// characters.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm bytes, an 8-byte key id and the 32-byte key: 42 bytes, which is 56 Base64
// characters.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

// The static runs sodium_init once, even with several threads, and keeps its outcome: after a
// failure every later call returns false too. sodium_init returns 1 when the library was already
// started, hence the test for not negative.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The result is a view into `text`, so it lives only as long as that text does.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Standard Base64 with padding, nothing else around it.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (!sodium_ready() || text.empty()) return std::nullopt;
  // Three bytes for each full group of four characters, plus room for a partial group. A
  // 56-character key line gets 45 bytes, of which 42 are filled.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t size = 0;
  const char* end = nullptr;
  // With no characters to ignore, a space or line break inside the text is not accepted. Because
  // an end pointer is passed, sodium reports where it stopped instead of failing on leftover
  // characters, so the end must be compared as well.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Splits without copying, so `text` must outlive the views. Blank lines at the end are dropped,
// but those in between stay and count towards the line totals the callers check.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // The third line of a signature file is signed text, and a carriage return left on it would
    // change the bytes being verified.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this stop, npos + 1 would wrap to 0, remove nothing and repeat the last line
    // forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

Result<MinisignPublicKey> read_key_line(std::string_view line) {
  const auto bytes = decode_base64(trim(line));
  if (!bytes || bytes->size() != kKeyLineBytes) {
    return fail("invalid updater public key: not a Base64 key of " + std::to_string(kKeyLineBytes) +
                " bytes");
  }
  // A key has only the "Ed" spelling; "ED" is a form of signature, not of key.
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return fail("invalid updater public key: unknown algorithm (expected Ed)");
  }
  MinisignPublicKey key;
  // The size check above makes these fixed offsets valid: bytes 2 to 9 are the id, bytes 10 to 41
  // the key.
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

// Counts lines but does not look at the comment itself; both calls are made after its prefix was
// matched.
Result<MinisignPublicKey> read_key_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2) {
    return fail("invalid updater public key: a key file has a comment line and a key line");
  }
  return read_key_line(lines[1]);
}

Failure bad_signature(std::string_view reason) {
  return fail("invalid update signature: " + std::string(reason));
}

Result<MinisignSignature> read_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4) {
    return bad_signature(
        "a signature file has four lines (comment, signature, trusted comment, global signature)");
  }
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    return bad_signature("the first line is not an untrusted comment");
  }
  const auto signature = decode_base64(trim(lines[1]));
  if (!signature || signature->size() != kSignatureLineBytes) {
    return bad_signature("the signature line is not Base64 of " +
                         std::to_string(kSignatureLineBytes) + " bytes");
  }
  MinisignSignature read;
  // The case of the second letter matters: "ED" signs a hash of the data, "Ed" the data itself.
  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  if (algorithm == "ED") {
    read.prehashed = true;
  } else if (algorithm != "Ed") {
    return bad_signature("unknown algorithm (expected Ed or ED)");
  }
  std::copy_n(signature->begin() + 2, read.key_id.size(), read.key_id.begin());
  std::copy_n(signature->begin() + 10, read.signature.size(), read.signature.begin());
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return bad_signature("the third line is not a trusted comment");
  }
  // Kept byte for byte, without trimming, because the global signature covers exactly this text.
  read.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(trim(lines[3]));
  if (!global || global->size() != read.global_signature.size()) {
    return bad_signature("the global signature is not Base64 of 64 bytes");
  }
  std::copy(global->begin(), global->end(), read.global_signature.begin());
  return read;
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrustedPrefix)) return read_key_file(text);
  // A bare key line is valid Base64 as well, so the decoded size tells the two apart: 42 bytes is
  // the key itself, while another size may be an encoded key file. Text that is neither goes on to
  // read_key_line, which words the failure.
  if (const auto bytes = decode_base64(text); bytes && bytes->size() != kKeyLineBytes) {
    const auto file = as_text(*bytes);
    if (std::string_view(file).starts_with(kUntrustedPrefix)) return read_key_file(file);
  }
  return read_key_line(text);
}

Result<MinisignSignature> read_minisign_signature(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("update signature is missing");
  // The Base64 form is one line.
  if (text.starts_with(kUntrustedPrefix) || text.find('\n') != std::string_view::npos) {
    // Text of several lines comes here even when its first line is wrong, so the failure names
    // that line instead of complaining about Base64.
    return read_signature_file(text);
  }
  const auto bytes = decode_base64(text);
  if (!bytes) return bad_signature("neither a signature file nor Base64 of one");
  // The decoded text is a temporary that lasts until this call returns, which is enough because
  // MinisignSignature owns its data.
  return read_signature_file(as_text(*bytes));
}

Result<void> verify_minisign(std::string_view data, const MinisignSignature& signature,
                             const MinisignPublicKey& key) {
  if (!sodium_ready()) return fail("update signature cannot be checked: libsodium did not start");
  // Comparing ids first gives a clear message for the wrong key. A matching id proves nothing by
  // itself; the two checks below do.
  if (signature.key_id != key.key_id) {
    return fail("update signature was made with key " + key_id_text(signature.key_id) +
                ", not with the configured key " + key_id_text(key.key_id));
  }
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_size = data.size();
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  // After this, `message` points into `hash`, which therefore has to stay in scope until the
  // verification is done.
  if (signature.prehashed) {
    crypto_generichash(hash.data(), hash.size(), message, message_size, nullptr, 0);
    message = hash.data();
    message_size = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size,
                                  key.key.data()) != 0) {
    return fail("update signature does not verify: the package is not the one that was signed");
  }
  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this one signature: a comment taken from another release would not verify. Building
  // from iterators keeps zero bytes.
  std::string signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("update signature's trusted comment does not verify");
  }
  return {};
}

// Walks the comment word by word: "timestamp:7 version:1.4.0" skips the first word and yields
// "1.4.0". The text is believed as given, so it must come from a signature that has already
// verified.
Result<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string_view> found;
  std::string_view rest = trusted_comment;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto word = rest.substr(0, rest.find_first_of(" \t"));
    rest.remove_prefix(word.size());
    if (!word.starts_with(kField)) continue;
    // A repeated field is refused even when both name the same version.
    if (found) return fail("update refused: the package's signature names more than one version");
    found = word.substr(kField.size());
  }
  // A bare "version:" leaves `found` set but empty, which counts as naming none.
  if (!found || found->empty()) {
    return fail("update refused: the package's signature names no version");
  }
  return std::string(*found);
}

std::string key_id_text(const MinisignKeyId& key_id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The first stored byte is the lowest, so it is written last: bytes 01 02 03 04 05 06 07 08
  // become "0807060504030201".
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text += kDigits[*it >> 4];
    text += kDigits[*it & 0xF];
  }
  return text;
}

Result<VerifiedPackage> verify_update_package(std::string package, std::string_view signature_text,
                                              std::string_view public_key_text,
                                              const WantedUpdate& wanted) {
  if (trim(public_key_text).empty()) {
    return fail(
        "updater not configured: no public key for update packages was set when the program was "
        "built");
  }
  auto key = read_minisign_public_key(public_key_text);
  if (!key) return std::move(key).take_failure();
  auto signature = read_minisign_signature(signature_text);
  if (!signature) return std::move(signature).take_failure();
  if (auto verified = verify_minisign(package, signature.value(), key.value()); !verified) {
    return std::move(verified).take_failure();
  }
  // Only now is the trusted comment known to be the signer's.
  auto version = signed_version(signature.value().trusted_comment);
  if (!version) return std::move(version).take_failure();
  // Compared as text, not by precedence: "1.4.0+a" and "1.4.0" rank the same but do not match
  // here.
  if (version.value() != wanted.offered_version) {
    return fail("update refused: the package is signed for version " + version.value() + ", not " +
                std::string(wanted.offered_version));
  }
  // No result means that one of the two is not a version, and that refuses the package as well.
  const auto newer = compare_versions(version.value(), wanted.running_version);
  if (!newer || *newer <= 0) {
    return fail("update refused: the package is signed for version " + version.value() +
                ", which is not newer than the running version " +
                std::string(wanted.running_version));
  }
  // Moves on the very bytes that were verified, so nothing can change between the check and the
  // use.
  return VerifiedPackage(std::move(package));
}

}  // namespace tavrin
