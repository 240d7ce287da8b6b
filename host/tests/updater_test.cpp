/*
 * Exercises the desktop updater from the service's answer to the replaced program: filling the
 * endpoint address, reading the answer, comparing versions, verifying the signed package, then
 * installing or staging it. A TestKey generates a real key pair in memory and writes minisign key
 * and signature texts, so verification runs against true signatures that single cases then damage.
 * Most tests walk a table of cases and compare the exact error text, so rewording a message in the
 * updater means changing it here too. Tests that sign call sodium_init first, since key generation
 * and signing rely on it. The install tests work on real files in a fresh temporary directory.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "minisign.hpp"
#include "program_update.hpp"
#include "temp_dir.hpp"
#include "update_offer.hpp"

namespace tavrin {
namespace {

// The encoded length that sodium reports counts a terminating NUL, so the string is made one
// longer than its text and cut afterwards. Empty input therefore gives one byte, then an empty
// string. The ORIGINAL variant is the padded alphabet with + and /.
std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// Signs the bytes exactly as given; any hashing has to be done by the caller beforehand. The
// secret key must be the full crypto_sign_SECRETKEYBYTES long, because only its pointer is passed
// on.
std::string detached_signature(std::string_view message, const std::string& secret_key) {
  std::string signature(crypto_sign_BYTES, '\0');
  // The null pointer leaves out the signature length, which is fixed at crypto_sign_BYTES, the
  // size the buffer was given above.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(secret_key.data()));
  return signature;
}

// A signing key made for the test, with the two files a signer hands out.
struct TestKey {
  // Goes raw into the key line and the signature line. It is not derived from the key pair, so two
  // keys can share an id.
  std::string id;  // 8 bytes
  std::string public_key;
  std::string secret_key;

  // Makes a new random pair on each construction, so two TestKey objects built from the same id
  // still have different keys. An id written as a string literal must hold no zero byte, which
  // would end it early.
  explicit TestKey(std::string key_id) : id(std::move(key_id)) {
    public_key.resize(crypto_sign_PUBLICKEYBYTES);
    secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(public_key.data()),
                        reinterpret_cast<unsigned char*>(secret_key.data()));
  }

  // The packed key is 2 algorithm bytes, 8 id bytes and 32 key bytes, 42 in total, the length the
  // updater names when it refuses a key.
  std::string key_line() const { return base64("Ed" + id + public_key); }
  std::string key_file() const {
    return "untrusted comment: minisign public key " + id_text() + "\n" + key_line() + "\n";
  }
  // Gives the id as the updater prints it, with the last byte first: bytes 01 to 08 read
  // 0807060504030201. The copy into the fixed-size array needs an id no longer than that array.
  std::string id_text() const {
    MinisignKeyId raw{};
    std::copy(id.begin(), id.end(), raw.begin());
    return key_id_text(raw);
  }

  // What a case may vary about a signature. The defaults give one that verifies and whose signed
  // version, 1.1.0, is the one kWanted asks for.
  struct SignOptions {
    bool prehashed = true;
    // Must hold no line break, since it becomes the third of the four lines in the signature file.
    std::string trusted_comment = "timestamp:1700000000\tfile:tavrin-desktop\tversion:1.1.0";
    std::string claimed_id;  // empty: the key's own id
  };

  // Builds the four-line signature file. The first signature covers the package or its hash; the
  // global one covers that signature's raw bytes followed by the trusted comment text, without the
  // "trusted comment: " label. The claimed key id is covered by neither, so claiming another id
  // leaves both signatures valid.
  std::string sign(std::string_view package, const SignOptions& options) const {
    std::string message(package);
    // In prehashed form the message becomes the unkeyed 64-byte BLAKE2b hash of the package,
    // marked ED in the signature line. The legacy form signs the package bytes themselves and is
    // marked Ed.
    if (options.prehashed) {
      // The string is resized before hashing because the hash is written straight into it. The
      // input is still read from the package view, not from this overwritten copy.
      message.assign(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         nullptr, 0);
    }
    const std::string signature = detached_signature(message, secret_key);
    // Signing the comment together with the signature ties the two: a comment taken from another
    // signature file, or edited, no longer verifies.
    const std::string global = detached_signature(signature + options.trusted_comment, secret_key);
    const std::string claimed = options.claimed_id.empty() ? id : options.claimed_id;
    return "untrusted comment: signature from a test key\n" +
           base64(std::string(options.prehashed ? "ED" : "Ed") + claimed + signature) + "\n" +
           "trusted comment: " + options.trusted_comment + "\n" + base64(global) + "\n";
  }
  // An overload rather than a default argument, because SignOptions has member initialisers that
  // cannot be used in a default argument while TestKey is still incomplete. A function body is
  // compiled once the class is complete.
  std::string sign(std::string_view package) const { return sign(package, SignOptions{}); }
};

// Swaps one line, counted from 0, without signing anything again: 0 is the untrusted comment, 1
// the signature, 2 the trusted comment, 3 the global signature. Text after the last line break is
// dropped, and the result ends with a line break.
std::string replace_line(const std::string& file, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::string current;
  for (const char c : file) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Throws for an index past the last line, so a wrong index in a case shows up instead of leaving
  // the file unchanged.
  lines.at(index) = line;
  std::string joined;
  for (const auto& l : lines) joined += l + "\n";
  return joined;
}

// Options for a signature over the whole package instead of its hash.
TestKey::SignOptions legacy() {
  TestKey::SignOptions options;
  options.prehashed = false;
  return options;
}

// Puts another id in the signature line while the signing key stays the same.
TestKey::SignOptions claiming(const std::string& key_id) {
  TestKey::SignOptions options;
  options.claimed_id = key_id;
  return options;
}

// Starts with the ELF magic because the install tests need content that passes for a program. The
// literal is split after \x7f since a hex escape takes in as many hex digits as follow, and E is
// one.
const std::string kPackage =
    "\x7f"
    "ELF the next version of the program";

// The update the service offers in these tests, over the running 1.0.0.
constexpr WantedUpdate kWanted{"1.1.0", "1.0.0"};

// Replaces the whole trusted comment, so the default version field goes too unless the new text
// names one.
TestKey::SignOptions with_comment(std::string trusted_comment) {
  TestKey::SignOptions options;
  options.trusted_comment = std::move(trusted_comment);
  return options;
}

// The texts are std::string because they are built at run time from freshly generated keys.
struct SignatureCase {
  const char* name;
  std::string package;
  std::string signature;
  std::string public_key;
  std::string failure;  // empty: verifies
};

// Each failing case departs from a good signature in one respect, so the expected text shows which
// check refused it. Checks on form, key id, package signature and trusted comment have separate
// messages.
TEST(VerifyUpdatePackage, AcceptsOnlyAPackageSignedWithTheConfiguredKey) {
  // sodium_init returns 0 the first time and 1 when the library is already initialised, as happens
  // when another test ran earlier in the process; only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  const TestKey key("\x01\x02\x03\x04\x05\x06\x07\x08");
  const TestKey other("\x11\x12\x13\x14\x15\x16\x17\x18");
  // Shares the id but not the key pair, so the id comparison passes and the signature itself has
  // to be what fails.
  const TestKey same_id_other_key(key.id);
  const std::string signature = key.sign(kPackage);
  // Has no "trusted comment: " label. Put in as the third line, it must be refused for its form.
  const std::string comment_text = "timestamp:1700000000\tfile:tavrin-desktop";
  const std::string does_not_verify =
      "update signature does not verify: the package is not the one that was signed";

  // Lengths are chosen to reach one check each. A signature line is 2 + 8 + 64 = 74 bytes, so XX
  // with an id and 64 filler bytes passes the length check and fails on the algorithm, while
  // ED12345678 has 10 bytes and fails on length. The three-line case searches for a line break
  // from the second-last character, which skips the final one, and cuts after the third line. The
  // claimed-id case carries a genuine signature and is still refused, so the id counts by itself.
  const SignatureCase cases[] = {
      {"prehashed signature", kPackage, signature, key.key_line(), ""},
      {"legacy signature over the whole package", kPackage, key.sign(kPackage, legacy()),
       key.key_line(), ""},
      {"public key given as its file", kPackage, signature, key.key_file(), ""},
      {"public key given as Base64 of its file", kPackage, signature, base64(key.key_file()), ""},
      {"signature file given as Base64", kPackage, base64(signature), key.key_line(), ""},
      {"signature file with CRLF lines", kPackage,
       [&] {
         std::string crlf;
         // Both branches are made std::string because the conditional needs one common type for
         // the two-character and the one-character result.
         for (const char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       key.key_line(), ""},
      {"tampered package", kPackage + "!", signature, key.key_line(), does_not_verify},
      {"tampered legacy package", kPackage + "!", key.sign(kPackage, legacy()), key.key_line(),
       does_not_verify},
      {"signed by another key with the same id", kPackage, same_id_other_key.sign(kPackage),
       key.key_line(), does_not_verify},
      {"signed by another key", kPackage, other.sign(kPackage), key.key_line(),
       "update signature was made with key 1817161514131211, not with the configured key "
       "0807060504030201"},
      {"signature claiming another key id", kPackage, key.sign(kPackage, claiming(other.id)),
       key.key_line(),
       "update signature was made with key 1817161514131211, not with the configured key "
       "0807060504030201"},
      {"tampered trusted comment", kPackage,
       replace_line(signature, 2,
                    "trusted comment: timestamp:1700000000\tfile:tavrin-desktop\tversion:9.9.9"),
       key.key_line(), "update signature's trusted comment does not verify"},
      {"global signature from another key", kPackage,
       replace_line(signature, 3, base64(detached_signature("x", other.secret_key))),
       key.key_line(), "update signature's trusted comment does not verify"},
      {"missing signature", kPackage, "", key.key_line(), "update signature is missing"},
      {"blank signature", kPackage, " \n", key.key_line(), "update signature is missing"},
      {"three lines", kPackage,
       signature.substr(0, signature.rfind('\n', signature.size() - 2) + 1), key.key_line(),
       "invalid update signature: a signature file has four lines (comment, signature, trusted "
       "comment, global signature)"},
      {"no untrusted comment", kPackage, replace_line(signature, 0, "comment: x"), key.key_line(),
       "invalid update signature: the first line is not an untrusted comment"},
      {"signature line not Base64", kPackage, replace_line(signature, 1, "not base64!"),
       key.key_line(), "invalid update signature: the signature line is not Base64 of 74 bytes"},
      {"signature line too short", kPackage, replace_line(signature, 1, base64("ED12345678")),
       key.key_line(), "invalid update signature: the signature line is not Base64 of 74 bytes"},
      {"unknown algorithm", kPackage,
       replace_line(signature, 1, base64("XX" + key.id + std::string(64, 'a'))), key.key_line(),
       "invalid update signature: unknown algorithm (expected Ed or ED)"},
      {"no trusted comment", kPackage, replace_line(signature, 2, comment_text), key.key_line(),
       "invalid update signature: the third line is not a trusted comment"},
      {"short global signature", kPackage, replace_line(signature, 3, base64("short")),
       key.key_line(), "invalid update signature: the global signature is not Base64 of 64 bytes"},
      {"neither a file nor Base64", kPackage, "garbage", key.key_line(),
       "invalid update signature: neither a signature file nor Base64 of one"},
      {"updater without a key", kPackage, signature, "",
       "updater not configured: no public key for update packages was set when the program was "
       "built"},
      {"public key not Base64", kPackage, signature, "RWQ!!!",
       "invalid updater public key: not a Base64 key of 42 bytes"},
      {"public key of another algorithm", kPackage, signature,
       base64("Xy" + key.id + key.public_key),
       "invalid updater public key: unknown algorithm (expected Ed)"},
      {"public key file without its key line", kPackage, signature,
       "untrusted comment: minisign public key 0807060504030201\n",
       "invalid updater public key: a key file has a comment line and a key line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verify_update_package(c.package, c.signature, c.public_key, kWanted);
    if (c.failure.empty()) {
      // An ASSERT leaves the whole test, so value() is not reached on a failure; the remaining
      // cases are then not run either.
      ASSERT_TRUE(verified.ok()) << verified.error();
      EXPECT_EQ(verified.value().bytes(), c.package);
    } else {
      ASSERT_FALSE(verified.ok());
      EXPECT_EQ(verified.error(), c.failure);
    }
  }
}

// The offer is not signed: only the signed version keeps an older signed release (with its known
// faults) from being installed as a newer one.
TEST(VerifyUpdatePackage, AcceptsOnlyThePackageSignedForTheOfferedNewerVersion) {
  ASSERT_GE(sodium_init(), 0);
  const TestKey key("\x01\x02\x03\x04\x05\x06\x07\x08");
  // The trusted comment is what the signer vouches for, while wanted holds the offered version and
  // the running version, in that order.
  struct Case {
    const char* name;
    std::string trusted_comment;
    WantedUpdate wanted;
    std::string failure;  // empty: accepted
  };
  // The refusals come in steps: the signature must name exactly one version, that version must be
  // the offered one, and it must be newer than the running one. With 0.9.0 both signed and offered
  // over 1.0.0, the second step passes and the third refuses. The match with the offer is by text:
  // 1.1.0+build.7 has the same precedence as 1.1.0 yet is refused. A field counts only at the
  // start of a word, so file:version:1.1.0 names no version.
  const Case cases[] = {
      {"newer version, as offered", "timestamp:1700000000\tfile:tavrin-desktop\tversion:1.1.0",
       kWanted, ""},
      {"version as the only word", "version:1.1.0", kWanted, ""},
      {"words separated by spaces", "timestamp:1 version:1.1.0 file:x", kWanted, ""},
      {"newer pre-release, as offered", "version:1.1.0-rc.1", {"1.1.0-rc.1", "1.0.0"}, ""},
      {"no version field", "timestamp:1700000000\tfile:tavrin-desktop", kWanted,
       "update refused: the package's signature names no version"},
      {"empty version field", "timestamp:1\tversion:", kWanted,
       "update refused: the package's signature names no version"},
      {"version only inside another word", "timestamp:1\tfile:version:1.1.0", kWanted,
       "update refused: the package's signature names no version"},
      {"older signed release offered as a newer one",
       "timestamp:1\tversion:0.9.0",
       {"9.9.9", "1.0.0"},
       "update refused: the package is signed for version 0.9.0, not 9.9.9"},
      {"other newer version", "version:1.2.0", kWanted,
       "update refused: the package is signed for version 1.2.0, not 1.1.0"},
      {"version with build words is another version", "version:1.1.0+build.7", kWanted,
       "update refused: the package is signed for version 1.1.0+build.7, not 1.1.0"},
      {"older than the running one",
       "version:0.9.0",
       {"0.9.0", "1.0.0"},
       "update refused: the package is signed for version 0.9.0, which is not newer than the "
       "running version 1.0.0"},
      {"equal to the running one",
       "version:1.0.0",
       {"1.0.0", "1.0.0"},
       "update refused: the package is signed for version 1.0.0, which is not newer than the "
       "running version 1.0.0"},
      {"signed word that is no version",
       "version:latest",
       {"latest", "1.0.0"},
       "update refused: the package is signed for version latest, which is not newer than the "
       "running version 1.0.0"},
      {"field given twice, same version", "version:1.1.0\tversion:1.1.0", kWanted,
       "update refused: the package's signature names more than one version"},
      {"field given twice, other versions", "version:1.1.0 version:0.9.0", kWanted,
       "update refused: the package's signature names more than one version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed anew for each case, so the trusted comment is genuine and a refusal can come only
    // from the version it names.
    const auto signature = key.sign(kPackage, with_comment(c.trusted_comment));
    const auto verified = verify_update_package(kPackage, signature, key.key_line(), c.wanted);
    if (c.failure.empty()) {
      ASSERT_TRUE(verified.ok()) << verified.error();
      EXPECT_EQ(verified.value().bytes(), kPackage);
    } else {
      ASSERT_FALSE(verified.ok());
      EXPECT_EQ(verified.error(), c.failure);
    }
  }
}

// Values are percent-encoded before they go in: the slash in "../odd arch" becomes %2F and the
// space %20, so a value cannot add a path segment. A placeholder may occur twice, and an endpoint
// without any stays as it is.
TEST(UpdateEndpoint, FillsEveryPlaceholderAsOnePathSegment) {
  struct Case {
    const char* endpoint;
    const char* arch;
    const char* expected;
  };
  const Case cases[] = {
      {"https://tavrin.app/desktop/update/{{target}}/{{arch}}/{{current_version}}", "x86_64",
       "https://tavrin.app/desktop/update/linux/x86_64/1.0.0"},
      {"https://tavrin.app/u/{{target}}/{{arch}}/{{current_version}}", "aarch64",
       "https://tavrin.app/u/linux/aarch64/1.0.0"},
      {"https://tavrin.app/u?v={{current_version}}&v2={{current_version}}", "x86_64",
       "https://tavrin.app/u?v=1.0.0&v2=1.0.0"},
      {"https://tavrin.app/u/{{arch}}", "../odd arch", "https://tavrin.app/u/..%2Fodd%20arch"},
      {"https://tavrin.app/fixed", "x86_64", "https://tavrin.app/fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(fill_update_endpoint(c.endpoint, "linux", c.arch, "1.0.0"), c.expected);
  }
  // The value depends on the machine running the test, so only its presence is checked.
  EXPECT_FALSE(machine_architecture().empty());
}

// Reading an answer checks its form and compares versions; it does not verify the signature, which
// needs the downloaded package. That is why short filler text is enough for the signature field
// here.
TEST(ReadUpdateAnswer, OffersOnlyANewerSignedVersion) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    // An empty value together with an empty failure means a valid answer without an update, which
    // differs from an error.
    std::optional<std::string> offered;  // version; nullopt: no update
    std::string failure;
  };
  const std::string good =
      R"({"version":"1.1.0","notes":"Faster uploads","url":"https://tavrin.app/pkg/tavrin-desktop","signature":"c2ln"})";
  // Statuses 204 and 404 both mean no update, and the body is then not judged: the same <html> is
  // an error under 200. An equal or older version is also no update rather than an error. Notes
  // may be left out, but version, url and signature may not. The last case is one byte over the
  // limit.
  const Case cases[] = {
      {"no content", 204, "", std::nullopt, ""},
      {"not found", 404, "<html>", std::nullopt, ""},
      {"newer version", 200, good, "1.1.0", ""},
      {"same version", 200, R"({"version":"1.0.0","url":"https://a/b","signature":"c2ln"})",
       std::nullopt, ""},
      {"older version", 200, R"({"version":"0.9.9","url":"https://a/b","signature":"c2ln"})",
       std::nullopt, ""},
      {"notes left out", 200, R"({"version":"2.0.0","url":"http://a/b","signature":"c2ln"})",
       "2.0.0", ""},
      {"server failure", 500, "{}", std::nullopt, "update check failed: HTTP status 500"},
      {"redirect not followed", 302, "", std::nullopt, "update check failed: HTTP status 302"},
      {"not JSON", 200, "<html>", std::nullopt, "invalid update answer: not a JSON object"},
      {"a list", 200, "[]", std::nullopt, "invalid update answer: not a JSON object"},
      {"no version", 200, R"({"url":"https://a/b","signature":"s"})", std::nullopt,
       "invalid update answer: no `version`"},
      {"version a number", 200, R"({"version":2,"url":"https://a/b","signature":"s"})",
       std::nullopt, "invalid update answer: `version` is not text"},
      {"version not a version", 200, R"({"version":"latest","url":"https://a/b","signature":"s"})",
       std::nullopt, "invalid update answer: `version` is not a version: latest"},
      {"no url", 200, R"({"version":"2.0.0","signature":"s"})", std::nullopt,
       "invalid update answer: no `url`"},
      {"file url", 200, R"({"version":"2.0.0","url":"file:///bin/sh","signature":"s"})",
       std::nullopt, "invalid update answer: `url` is not a web address"},
      {"no signature", 200, R"({"version":"2.0.0","url":"https://a/b"})", std::nullopt,
       "update signature is missing"},
      {"empty signature", 200, R"({"version":"2.0.0","url":"https://a/b","signature":""})",
       std::nullopt, "update signature is missing"},
      {"too large", 200, std::string(kMaxUpdateAnswerBytes + 1, ' '), std::nullopt,
       "invalid update answer: too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_update_answer(c.status, c.body, "1.0.0");
    // Failure is handled first because failing cases also have no offered version, and would
    // otherwise look like a plain "no update".
    if (!c.failure.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.failure);
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    // Both sides must agree on having a value before the offer is dereferenced below.
    ASSERT_EQ(read.value().has_value(), c.offered.has_value());
    if (c.offered) {
      EXPECT_EQ(read.value()->version, *c.offered);
    }
  }
  // The table compares versions alone, so the remaining fields are checked once on the full
  // answer.
  const auto offer = read_update_answer(200, good, "1.0.0");
  ASSERT_TRUE(offer.ok() && offer.value().has_value());
  EXPECT_EQ(offer.value()->notes, "Faster uploads");
  EXPECT_EQ(offer.value()->url, "https://tavrin.app/pkg/tavrin-desktop");
  EXPECT_EQ(offer.value()->signature, "c2ln");
}

TEST(CompareVersions, OrdersByPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    // 1 when a comes after b, -1 when before, 0 when equal, and empty when a text is not a
    // version. The exact numbers are compared, not just the sign.
    std::optional<int> order;
  };
  // Numbers compare as numbers, not as text: 1.10.0 is above 1.9.0 and pre-release 2 is below 10.
  // A pre-release is below its release, a numeric word is below an alphabetic one, and a longer
  // pre-release is above its own prefix. Build words after + do not count. Exactly three numeric
  // parts are needed, with no leading v and no empty pre-release.
  const Case cases[] = {
      {"1.0.0", "1.0.0", 0},
      {"1.0.1", "1.0.0", 1},
      {"1.10.0", "1.9.0", 1},
      {"2.0.0", "10.0.0", -1},
      {"1.0.0-beta", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-beta", -1},
      {"1.0.0-2", "1.0.0-10", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0", "1.0.0", std::nullopt},
      {"1.0.0.0", "1.0.0", std::nullopt},
      {"v1.0.0", "1.0.0", std::nullopt},
      {"1.0.0-", "1.0.0", std::nullopt},
      {"1.x.0", "1.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compare_versions(c.a, c.b), c.order);
  }
}

TEST(PackageFileName, KeepsOnlyAPlainLastSegment) {
  // The query and fragment are cut off before the name is judged. An encoded slash is neither
  // decoded nor kept: a%2F..%2Fb gives the fallback, as do an empty last segment, dot names and
  // names with a space.
  const std::pair<const char*, const char*> cases[] = {
      {"https://tavrin.app/pkg/tavrin-desktop_1.1.0_amd64.deb", "tavrin-desktop_1.1.0_amd64.deb"},
      {"https://tavrin.app/pkg/tavrin.deb?token=abc#x", "tavrin.deb"},
      {"https://tavrin.app/pkg/", "fallback"},
      {"https://tavrin.app/pkg/..", "fallback"},
      {"https://tavrin.app/pkg/.hidden", "fallback"},
      {"https://tavrin.app/pkg/a%2F..%2Fb", "fallback"},
      {"https://tavrin.app/pkg/na me.deb", "fallback"},
  };
  for (const auto& [url, name] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(package_file_name(url, "fallback"), name);
  }
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error, so it shows up as a mismatch against the non-empty texts expected here.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory iteration has no defined order. Dot files are listed too, so a hidden
// temporary file would be noticed.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the two steps in their real order, verifying the downloaded file and then replacing the
// program, and checks the directory, the permissions and the content after success and failure
// alike.
TEST(InstallUpdate, ReplacesTheProgramOnlyWithAVerifiedProgram) {
  ASSERT_GE(sodium_init(), 0);
  const TestKey key("\x01\x02\x03\x04\x05\x06\x07\x08");
  const std::string old_program =
      "\x7f"
      "ELF the running version";
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    std::string failure;  // empty: installed
  };
  // Signed correctly in its case, so the refusal is due to its content and not to its signature.
  const std::string not_a_program = "Debian package bytes";
  const Case cases[] = {
      {"signed program", kPackage, key.sign(kPackage), ""},
      {"tampered program", kPackage + "x", key.sign(kPackage),
       "update signature does not verify: the package is not the one that was signed"},
      {"no signature", kPackage, "", "update signature is missing"},
      {"signed package that is no program", not_a_program, key.sign(not_a_program),
       "update not installed: the package is not a program for this machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto program = dir.write("app/tavrin-desktop", old_program);
    ::chmod(program.c_str(), 0750);
    // Kept outside the program's directory, so that the program should be the one name found there
    // afterwards.
    const auto download = dir.write("cache/update", c.package);

    // The lambda lets the first failure return early: when verification fails, replace_program is
    // never called.
    auto installed = [&]() -> Result<void> {
      auto package = read_verified_package(download, c.signature, key.key_line(), kWanted);
      if (!package) return std::move(package).take_failure();
      return replace_program(program, package.value());
    }();

    EXPECT_EQ(names_in(program.parent_path()), std::vector<std::string>{"tavrin-desktop"})
        << "no temporary file stays beside the program";
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat mode {};
    ASSERT_EQ(::stat(program.c_str(), &mode), 0);
    // The mask drops the file type bits that st_mode also carries. The mode 0750 was set by hand
    // above, so finding it on the new file shows that it was carried over.
    EXPECT_EQ(mode.st_mode & 07777, 0750u) << "the program keeps its permissions";
    if (c.failure.empty()) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(read_all(program), c.package);
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_EQ(installed.error(), c.failure);
      EXPECT_EQ(read_all(program), old_program) << "the program is untouched";
    }
  }
}

// Stops the replacement through the callback that replace_program runs once the new file is
// written and before it takes the program's name.
TEST(InstallUpdate, ACrashBeforeTheRenameLeavesTheOldProgramWhole) {
  ASSERT_GE(sodium_init(), 0);
  const TestKey key("\x01\x02\x03\x04\x05\x06\x07\x08");
  const TempDir dir;
  const auto program = dir.write("app/tavrin-desktop",
                                 "\x7f"
                                 "ELF old");
  auto package = verify_update_package(kPackage, key.sign(kPackage), key.key_line(), kWanted);
  ASSERT_TRUE(package.ok()) << package.error();

  // Starts false, so the test also fails if the callback never runs or finds no second file beside
  // the program.
  bool new_content_was_complete = false;
  const auto crashed = replace_program(program, package.value(), [&]() -> Result<void> {
    // The temporary file's name is not assumed: whatever is not the program itself is compared
    // with the package.
    for (const auto& name : names_in(program.parent_path())) {
      if (name != "tavrin-desktop") {
        new_content_was_complete = read_all(program.parent_path() / name) == kPackage;
      }
    }
    EXPECT_EQ(read_all(program),
              "\x7f"
              "ELF old");
    // The crash is played by a returned failure, so replace_program continues to its own error
    // handling. It puts its prefix before this text, and the directory check at the end expects
    // the temporary file to be gone.
    return fail("crash");
  });

  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error(), "update not installed: crash");
  EXPECT_TRUE(new_content_was_complete) << "the new program is written and synced beside it";
  EXPECT_EQ(read_all(program),
            "\x7f"
            "ELF old");
  EXPECT_EQ(names_in(program.parent_path()), std::vector<std::string>{"tavrin-desktop"});
}

TEST(InstallUpdate, RouteFollowsWhetherTheProgramsDirectoryIsWritable) {
  // Permission bits do not hold root back, so the read-only directory below would still count as
  // writable.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  const TempDir dir;
  const auto program = dir.write("app/tavrin-desktop", "x");
  EXPECT_EQ(install_route_for(program), InstallRoute::replace_program);
  ::chmod(program.parent_path().c_str(), 0555);
  // Renaming a new file over the program needs write permission on the directory, not on the
  // program, so taking it from the directory alone is enough to change the route.
  EXPECT_EQ(install_route_for(program), InstallRoute::package_installer);
}

TEST(StagePackage, WritesTheVerifiedBytesUnderAPlainName) {
  ASSERT_GE(sodium_init(), 0);
  const TestKey key("\x01\x02\x03\x04\x05\x06\x07\x08");
  const TempDir dir;
  // The default trusted comment names 1.1.0, which fits kWanted. The bytes are no ELF program, and
  // staging must accept them all the same.
  auto package = verify_update_package("deb bytes", key.sign("deb bytes"), key.key_line(), kWanted);
  ASSERT_TRUE(package.ok()) << package.error();
  // Nothing in the test creates the updates directory, so stage_package has to.
  const auto staged = stage_package(dir.path() / "updates", "tavrin.deb", package.value());
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(staged.value(), dir.path() / "updates" / "tavrin.deb");
  EXPECT_EQ(read_all(staged.value()), "deb bytes");
  // These names would mean the directory itself, its parent or a file outside it. The same package
  // was staged just before, so the name is the one thing that can cause the refusal.
  for (const char* name : {"", ".", "..", "../escape.deb"}) {
    SCOPED_TRACE(name);
    const auto refused = stage_package(dir.path() / "updates", name, package.value());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              std::string("update not installed: package name not allowed: ") + name);
  }
}

}  // namespace
}  // namespace tavrin
