// Update signatures and public keys as text: reading them and the version a signature names, and
// checking a signature against the test key, which signed the seed corpus's signatures.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "minisign.hpp"

namespace {

// The real-window tests' public key (e2e/lib/updater-key.mjs), as the build setting takes it.
constexpr std::string_view kTestKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzQ3MzY1NzQyRDY1MzI2NQpSV1JsTW1VdGRHVnpk"
    "QTZERURDWTZ2Q3lQUEtXK0lRM1pHejVOVXppNEpqV2xoWEhLRnkyelZtago=";
// The package the seed signatures cover, and the trusted comments they were made with.
constexpr std::string_view kSignedPackage = "tavrin update package 1.1.0\n";
constexpr std::array<std::string_view, 2> kSignedComments = {
    "timestamp:1767225600\tfile:tavrin-desktop-1.1.0.bin\tversion:1.1.0",
    "timestamp:0",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::fuzz::expect;
  static const auto test_key = tavrin::read_minisign_public_key(kTestKey);
  expect(test_key.ok(), "the test key reads");
  const std::string_view text = tavrin::fuzz::text_of(data, size);

  if (const auto key = tavrin::read_minisign_public_key(text)) {
    expect(tavrin::key_id_text(key.value().key_id).size() == 16, "a key id is 16 digits");
  }
  const auto signature = tavrin::read_minisign_signature(text);
  if (!signature) return 0;
  const auto& comment = signature.value().trusted_comment;
  expect(comment.find('\n') == std::string::npos, "a trusted comment is one line");
  if (const auto version = tavrin::signed_version(comment)) {
    expect(
        !version.value().empty() && comment.find("version:" + version.value()) != std::string::npos,
        "the signed version is one written in the comment");
  }
  if (tavrin::verify_minisign(kSignedPackage, signature.value(), test_key.value())) {
    expect(
        std::find(kSignedComments.begin(), kSignedComments.end(), comment) != kSignedComments.end(),
        "only a comment that was signed verifies");
  }
  // The whole check the updater makes, for the version the seeds were signed for.
  const tavrin::WantedUpdate wanted{"1.1.0", "1.0.0"};
  if (tavrin::verify_update_package(std::string(kSignedPackage), text, kTestKey, wanted)) {
    expect(comment == kSignedComments[0],
           "a package verifies only as the version it was signed for");
  }
  return 0;
}
