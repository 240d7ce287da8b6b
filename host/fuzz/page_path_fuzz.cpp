// A URL of the page scheme: its decoded path and what the page server answers for it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "page_fixture.hpp"
#include "page_server.hpp"
#include "text.hpp"

namespace {

// Page origin for both halves of the test: is_page_url judges by it, and the second check puts it
// before the input.
constexpr std::string_view kOrigin = "tavrin://localhost";

// Sorts the URL with is_page_url first, then holds the server's answer to that verdict: 403
// outside the origin, 200 inside it.
void check_answer(const tavrin::PageFixture& page, std::string_view uri) {
  using tavrin::fuzz::expect;
  const auto response = page.get(uri);
  if (!tavrin::is_page_url(uri, kOrigin)) {
    expect(response.status == 403, "a URL outside the page's origin is refused");
    return;
  }
  // Every path under the origin falls back to the page's index.
  expect(response.status == 200, "a URL under the origin is served");
  const auto& files = page.plain_files();
  expect(std::find(files.begin(), files.end(), response.body) != files.end(),
         "only the page's own files are served");
  expect(response.content_policy.has_value() == (response.content_type == "text/html"),
         "documents, and only they, carry the content policy");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::fuzz::expect;
  // Built on the first input and kept for the later ones, so a run does not pay for the page each
  // time.
  static const tavrin::PageFixture page;
  const std::string_view text = tavrin::fuzz::text_of(data, size);

  const std::string path = tavrin::decoded_request_path(text, "tavrin");
  expect(tavrin::is_valid_utf8(path), "a decoded path is UTF-8");
  // U+FFFD takes three bytes in UTF-8, so the worst case is every byte replaced: 4 bytes in, at
  // most 12 out.
  expect(path.size() <= text.size() * 3, "decoding grows a path only by replacement characters");
  expect(!tavrin::media_type_for(path).empty(), "every path has a media type");

  check_answer(page, text);
  // Arbitrary bytes seldom begin with the origin, so the same text is also tried as a path beneath
  // it.
  check_answer(page, std::string(kOrigin) + "/" + std::string(text));
  return 0;
}
