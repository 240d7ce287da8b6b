#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted_comment
};

// The public key as a setting: the Base64 key line itself, the two-line public-key file, or the
// Base64 text of that file.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view text);

// A signature file: untrusted comment, Base64 signature line, trusted comment, Base64 global
// signature. The whole file may also come Base64-encoded, as it does inside a JSON answer.
Result<MinisignSignature> read_minisign_signature(std::string_view text);

// Checks the key id, the signature over `data` and the one over the trusted comment.
Result<void> verify_minisign(std::string_view data, const MinisignSignature& signature,
                             const MinisignPublicKey& key);

// How a key id is written: 16 hexadecimal digits of the little-endian number.
std::string key_id_text(const MinisignKeyId& key_id);

// The version a release's signature was made for: the one `version:<v>` word among the
// trusted comment's words (separated by spaces or tabs). Refuses a comment without one, with an
// empty one or with more than one.
Result<std::string> signed_version(std::string_view trusted_comment);

// Which update is wanted: the version the service offered and the one running now.
struct WantedUpdate {
  std::string_view offered_version;
  std::string_view running_version;
};

// An update package whose signature has verified and whose signed version is the one offered;
// only verify_update_package makes one, so nothing that installs can be handed unchecked bytes.
class VerifiedPackage {
 public:
  std::string_view bytes() const { return bytes_; }

 private:
  explicit VerifiedPackage(std::string bytes) : bytes_(std::move(bytes)) {}
  friend Result<VerifiedPackage> verify_update_package(std::string package,
                                                       std::string_view signature_text,
                                                       std::string_view public_key_text,
                                                       const WantedUpdate& wanted);
  std::string bytes_;
};

// Refuses an empty key (the updater is not configured), a missing or malformed signature, a
// signature made with another key, a signature or trusted comment that does not verify, and a
// package signed for another version than the offered one or for one not newer than the running
// one: the offer itself is not signed, so only the trusted comment can stop an older signed
// release from being installed in place of a newer one.
Result<VerifiedPackage> verify_update_package(std::string package, std::string_view signature_text,
                                              std::string_view public_key_text,
                                              const WantedUpdate& wanted);

}  // namespace tavrin
