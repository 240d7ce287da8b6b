#include "short_reason.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

std::string filler() {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "<p>The upstream server did not answer in time.</p>\n";
  return text;
}

TEST(ShortReason, ReducesAnyAnswerToOneShortLine) {
  struct Case {
    const char* label;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a plain reason", "File too large", "File too large"},
      {"line breaks and tabs", "first\r\n\tsecond\n", "first second"},
      {"an error page with a title",
       "<!DOCTYPE html>\n<html><head><title>502  Bad\nGateway</title></head><body>" + filler() +
           "</body></html>",
       "502 Bad Gateway"},
      {"an error page with only a heading",
       "<html><body><h1>Service <em>Unavailable</em></h1>" + filler() + "</body></html>",
       "Service Unavailable"},
      {"an error page with neither",
       "<html><head><style>p{}</style></head><body><!-- x --><p>Bad&nbsp;gateway &amp; "
       "more</p></body></html>",
       "Bad gateway & more"},
      {"a title with entities", "<title>Fehler &#8211; &quot;Tor&quot;</title>",
       "Fehler \u2013 \"Tor\""},
      {"an empty page", "<html><body></body></html>", ""},
      {"nothing", "", ""},
      {"a text that only mentions a tag", "expected <title> in the request",
       "expected <title> in the request"},
      {"a long text", std::string(300, 'e'), std::string(119, 'e') + "\u2026"},
      {"a long text of two-byte characters", std::string(150, 'a') + "\xC3\xA9",
       std::string(119, 'a') + "\u2026"},
      {"exactly as long as kept", std::string(kMostReasonCharacters, 'k'),
       std::string(kMostReasonCharacters, 'k')},
  };
  for (const auto& c : cases) EXPECT_EQ(short_reason(c.text), c.reason) << c.label;
}

TEST(ShortReason, ServerErrorNamesTheStatusAloneWhenTheAnswerSaysNothing) {
  EXPECT_EQ(server_error_text(502, "<html></html>"), "Server error (502)");
  EXPECT_EQ(server_error_text(500, "oops\n"), "Server error (500): oops");
}

}  // namespace
}  // namespace tavrin
