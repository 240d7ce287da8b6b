/*
 * Requests page URIs and checks the status, body, media type and content policy of each answer. A
 * PageFixture holds the served files, and its get takes a URI and, in some tests, a policy text to
 * use for that one request. The functions for the origin check, path decoding, media types and
 * policy building are also called directly, so a failure can be traced to one step. The last test
 * does without the fixture and serves from an empty bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "content_policy.hpp"
#include "generated_context.hpp"
#include "page_fixture.hpp"
#include "page_server.hpp"

namespace tavrin {
namespace {

// The status is no field because every row expects 200, even a path that names no file. has_policy
// tells only whether a policy is sent; its text is compared in separate tests.
struct ServeCase {
  const char* uri;
  const char* served_body;
  const char* content_type;
  bool has_policy;
};

class ServeTest : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeTest, ResolvesToTheExpectedFile) {
  // Static, because the test body runs once per row and all rows can share one fixture.
  static const PageFixture page;
  const auto& c = GetParam();
  const auto r = page.get(c.uri);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, c.served_body);
  EXPECT_EQ(r.content_type, c.content_type);
  EXPECT_EQ(r.content_policy.has_value(), c.has_policy);
}

constexpr auto kIndex = "<!doctype html><title>Tavrin Desktop</title>";

// A path that matches no file gets the index with status 200, so /albums and even
// /assets/missing.js answer as HTML with a policy. The query and fragment take no part in the
// lookup, one trailing slash is dropped, and escapes are decoded first: %61 is the letter a, so
// %61pp.js finds app.js. /guide and /nested have pages of their own and must not fall back to the
// index.
INSTANTIATE_TEST_SUITE_P(
    PageScheme, ServeTest,
    ::testing::Values(ServeCase{"tavrin://localhost/", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost/index.html", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost/albums", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost/sync?albumId=3#x", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost/assets/", kIndex, "text/html", true},
                      ServeCase{"tavrin://localhost/assets/app.js?v=1", "console.log('app');",
                                "text/javascript", false},
                      ServeCase{"tavrin://localhost/assets/core.js/", "export const invoke = 1;",
                                "text/javascript", false},
                      ServeCase{"tavrin://localhost/assets/%61pp.js", "console.log('app');",
                                "text/javascript", false},
                      ServeCase{"tavrin://localhost/assets/style.css", "body{}", "text/css", false},
                      ServeCase{"tavrin://localhost/guide", "<p>guide</p>", "text/html", true},
                      ServeCase{"tavrin://localhost/nested", "<p>nested</p>", "text/html", true},
                      ServeCase{"tavrin://localhost/assets/missing.js", kIndex, "text/html",
                                true}));

TEST(PageServer, HtmlAnswersCarryTheScriptHashesInScriptSrcOnly) {
  const PageFixture page;
  const auto r = page.get("tavrin://localhost/");
  ASSERT_TRUE(r.content_policy);
  // The hashes go behind the sources script-src already has, and the whole text is compared, so a
  // hash that slipped into default-src or style-src would fail here.
  EXPECT_EQ(*r.content_policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self'");
}

// Another host of our scheme is another origin with storage of its own; our page must not run
// there, nor be reachable through a port, a user name or an empty host.
TEST(PageServer, ServesOnlyTheLocalhostOrigin) {
  const PageFixture page;
  // Each URI breaks the origin in one way: a different host, a longer host name, a port, a user
  // name, no host, no slashes before the host, or another scheme.
  for (const char* uri :
       {"tavrin://evil/", "tavrin://evil/index.html", "tavrin://localhost.evil/",
        "tavrin://localhostx/", "tavrin://localhost:8080/", "tavrin://user@localhost/",
        "tavrin:///", "tavrin:///index.html", "tavrin:localhost/", "other://localhost/"}) {
    const auto r = page.get(uri);
    EXPECT_EQ(r.status, 403) << uri;
    // The refusal repeats the URI exactly as it was requested.
    EXPECT_EQ(r.body, std::string("not the application page: ") + uri);
    EXPECT_FALSE(r.content_policy) << uri;
  }
}

TEST(PageUrl, IsTheOriginItselfOrAPathQueryOrFragmentUnderIt) {
  const std::pair<const char*, bool> cases[] = {
      {"tavrin://localhost", true},
      {"tavrin://localhost/", true},
      {"tavrin://localhost/albums", true},
      {"tavrin://localhost?x=1", true},
      {"tavrin://localhost#top", true},
      {"tavrin://localhostx/", false},
      {"tavrin://localhost.evil/", false},
      {"tavrin://localhost:1/", false},
      {"tavrin://localhost@evil/", false},
      {"tavrin://evil/", false},
      {"tavrin:///", false},
      {"https://localhost/", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) {
    EXPECT_EQ(is_page_url(uri, "tavrin://localhost"), expected) << uri;
  }
}

TEST(PageServer, CompiledPolicyShutsWhatThePageNeverUses) {
  const PageFixture page;
  const auto r = page.get("tavrin://localhost/", config::kSecurityPolicy);
  ASSERT_TRUE(r.content_policy);
  std::vector<std::string> directives;
  std::string_view rest = *r.content_policy;
  // Cuts the policy at each "; ". For "a 'x'; b 'y'" the first round takes "a 'x'" and steps over
  // the two separator characters. The second finds no separator, so substr takes all that is left
  // and rest becomes empty, which ends the loop.
  while (!rest.empty()) {
    const auto end = rest.find("; ");
    directives.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
  }
  // Whole directives are compared, so an extra source in one of them fails the test, while further
  // directives in the policy do not.
  for (const char* directive :
       {"object-src 'none'", "base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'",
        "default-src 'self'", "style-src 'self' 'unsafe-inline'",
        "script-src 'self' 'unsafe-inline' 'sha256-AAA=' 'sha256-BBB='"}) {
    EXPECT_NE(std::find(directives.begin(), directives.end(), directive), directives.end())
        << directive << " missing from " << *r.content_policy;
  }
}

// 'unsafe-inline' in script-src is inert only while a hash source sits next to it.
TEST(GeneratedContext, RefusesAPageWithoutScriptHashes) {
  const PageFixture page;
  const auto& bundle = page.bundle();
  EXPECT_TRUE(check_generated_context(bundle)) << check_generated_context(bundle).error();
  // Keeps the files of the accepted bundle and empties the other two members, so the files cannot
  // be the cause of the refusal.
  const PageBundle without_hashes{bundle.files, {}, {}};
  const auto checked = check_generated_context(without_hashes);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "the page has no script hashes");
}

TEST(PageServer, NoConfiguredPolicyMeansNoHeader) {
  const PageFixture page;
  EXPECT_FALSE(page.get("tavrin://localhost/", "").content_policy);
}

TEST(RequestPath, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(decoded_request_path("tavrin://localhost/a%20b", "tavrin"), "/a b");
  // The byte FF cannot occur in UTF-8, so it becomes U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(decoded_request_path("tavrin://localhost/%FF.js", "tavrin"), "/\xEF\xBF\xBD.js");
  // A percent sign without two hex digits behind it stays as it is.
  EXPECT_EQ(decoded_request_path("tavrin://localhost/100%", "tavrin"), "/100%");
  // Only one trailing slash is removed, so x// keeps the other.
  EXPECT_EQ(decoded_request_path("tavrin://localhost/x//", "tavrin"), "/x/");
}

TEST(MediaType, FollowsTheServedKey) {
  EXPECT_EQ(media_type_for("/a/b.json"), "application/json");
  EXPECT_EQ(media_type_for("/logo.svg"), "image/svg+xml");
  EXPECT_EQ(media_type_for("/favicon.ico"), "image/vnd.microsoft.icon");
  // No dot in the last segment means text/html; the dot in dir.d belongs to a folder and does not
  // count.
  EXPECT_EQ(media_type_for("/LICENSE"), "text/html");
  EXPECT_EQ(media_type_for("/dir.d/file"), "text/html");
}

TEST(ContentPolicy, ReplacesEveryNoncePlaceholderWithItsOwnNumber) {
  std::string doc =
      "<script nonce=\"__TAVRIN_SCRIPT_NONCE__\"></script>"
      "<script nonce=\"__TAVRIN_SCRIPT_NONCE__\"></script>"
      "<style nonce=\"__TAVRIN_STYLE_NONCE__\"></style>";
  // The counter makes the order visible: the two scripts take 7 and 8, then the style takes 9.
  unsigned long long next = 7;
  const std::array<std::string_view, 1> hashes{"'sha256-H='"};
  // The call also rewrites doc, putting the same numbers into the markup that it lists in the
  // policy.
  const auto policy = build_content_policy(
      PolicyInputs{"script-src 'self';style-src 'self'", hashes, {}, [&] { return next++; }}, doc);
  EXPECT_EQ(policy,
            "script-src 'self' 'nonce-7' 'nonce-8' 'sha256-H='; style-src 'self' 'nonce-9'");
  EXPECT_EQ(
      doc, "<script nonce=\"7\"></script><script nonce=\"8\"></script><style nonce=\"9\"></style>");
}

TEST(PageServer, UnknownPathWithoutIndexIsNotFound) {
  const PageBundle empty{};
  // With no files there is no index to fall back on, which is the one way an unknown path fails
  // here.
  const auto r = serve_page_request(PageRequestContext{empty, "tavrin", "", [] { return 1ULL; }},
                                    "tavrin://localhost/x");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: x");
  EXPECT_EQ(r.content_type, "text/plain");
}

}  // namespace
}  // namespace tavrin
