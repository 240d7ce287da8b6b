#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "link_format.hpp"
#include "temp_dir.hpp"
#include "upload_options.hpp"
#include "upload_run.hpp"

namespace tavrin {
namespace {

nlohmann::json shared_link_table() {
  std::ifstream file(TAVRIN_LINK_FORMATS_JSON);
  if (!file) ADD_FAILURE() << TAVRIN_LINK_FORMATS_JSON;
  return nlohmann::json::parse(file);
}

TEST(LinkFormats, AreThoseOfTheTableThePageReads) {
  const auto table = shared_link_table();
  const auto& formats = table.at("formats");
  ASSERT_EQ(formats.size(), kLinkFormats.size());
  for (std::size_t i = 0; i < kLinkFormats.size(); ++i) {
    EXPECT_EQ(kLinkFormats[i].format, formats[i].at("format").get<std::string>());
    EXPECT_EQ(kLinkFormats[i].template_text, formats[i].at("template").get<std::string>());
  }
  // The same cases the page's copy buttons are held to.
  for (const auto& example : table.at("cases")) {
    const std::string format = example.at("format");
    const auto* entry = find_link_format(format);
    ASSERT_NE(entry, nullptr) << format;
    EXPECT_EQ(format_link(*entry, example.at("url").get<std::string>(),
                          example.at("name").get<std::string>()),
              example.at("link").get<std::string>())
        << example.dump();
  }
  EXPECT_EQ(find_link_format("URL"), nullptr);
}

Result<UploadOptions> parse(std::vector<std::string> args) {
  return parse_upload_options(args);
}

TEST(UploadOptions, ReadsTheUploadsFilesAndOptions) {
  const auto parsed =
      parse({"--upload", "a.png", "--format", "markdown", "--album=A1", "--", "--b.png", "c.png"});
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& options = parsed.value();
  EXPECT_EQ(options.action, UploadOptions::Action::upload);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.png", "--b.png", "c.png"}));
  EXPECT_EQ(options.format->format, "markdown");
  EXPECT_EQ(options.album_id, "A1");
  EXPECT_FALSE(options.anonymous);

  const auto plain = parse({"--anonymous", "--upload", "x.jpg"});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain.value().format->format, "url");
  EXPECT_TRUE(plain.value().anonymous);
  EXPECT_TRUE(plain.value().album_id.empty());
  EXPECT_FALSE(plain.value().screenshot);

  const auto shot = parse({"--screenshot", "--format", "bbcode"});
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_TRUE(shot.value().screenshot);
  EXPECT_TRUE(shot.value().files.empty());
  EXPECT_EQ(shot.value().format->format, "bbcode");
}

TEST(UploadOptions, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(parse({"--upload", "--bogus", "--help"}).value().action, UploadOptions::Action::help);
  EXPECT_EQ(parse({"-h"}).value().action, UploadOptions::Action::help);
  EXPECT_EQ(parse({"--version", "--format"}).value().action, UploadOptions::Action::version);
  // After "--" it is a file's name.
  EXPECT_EQ(parse({"--upload", "--", "--help"}).value().files,
            (std::vector<std::string>{"--help"}));
}

TEST(UploadOptions, BadUsageSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--upload", "--bogus", "a.png"}, "unknown option --bogus"},
      {{"--upload", "a.png", "--format"}, "--format needs a value"},
      {{"--upload", "a.png", "--format", "rtf"},
       "unknown link format rtf (one of url, markdown, html, bbcode)"},
      {{"--upload", "a.png", "--album="}, "--album needs an album id"},
      {{"--upload", "a.png", "--album", "1", "--album", "2"}, "--album is given more than once"},
      {{"--upload", "--upload", "a.png"}, "--upload is given more than once"},
      {{"--upload"}, "--upload needs at least one file"},
      {{"a.png"}, "nothing to do: give --upload FILE... or --screenshot"},
      {{}, "nothing to do: give --upload FILE... or --screenshot"},
      {{"--screenshot", "a.png"}, "--screenshot takes no files"},
      {{"--screenshot", "--upload", "a.png"}, "--screenshot takes no files"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    ASSERT_FALSE(parsed) << nlohmann::json(c.args).dump();
    EXPECT_EQ(parsed.error(), c.text) << nlohmann::json(c.args).dump();
  }
}

TEST(UploadLimits, FallBackWhereTheServiceGivesNone) {
  constexpr std::uint64_t kMb = std::uint64_t{1024} * 1024;
  EXPECT_EQ(fallback_upload_limits(true).max_file_bytes, 53 * kMb);
  EXPECT_EQ(fallback_upload_limits(true).max_files, 60U);
  EXPECT_EQ(fallback_upload_limits(false).max_file_bytes, 1 * kMb);
  EXPECT_EQ(fallback_upload_limits(false).max_files, 5U);

  const auto given = upload_limits_from(
      nlohmann::json::parse(R"({"upload":{"limits":{"maxfilesize":2,"maxuploads":3}}})"), true);
  EXPECT_EQ(given.max_file_bytes, 2 * kMb);
  EXPECT_EQ(given.max_files, 3U);
  // Zero, negative or text counts as not given.
  const auto odd = upload_limits_from(
      nlohmann::json::parse(R"({"upload":{"limits":{"maxfilesize":0,"maxuploads":"7"}}})"), false);
  EXPECT_EQ(odd.max_file_bytes, 1 * kMb);
  EXPECT_EQ(odd.max_files, 5U);
  EXPECT_EQ(upload_limits_from(nlohmann::json::parse("[]"), true).max_files, 60U);
}

TEST(UploadLimits, RefuseWhatTheServiceWouldNotTake) {
  TempDir dir;
  const UploadLimits limits{1024, 5};
  const auto exact = dir.write("exact.PNG", std::string(1024, 'x')).string();
  const auto large = dir.write("large.png", std::string(1025, 'x')).string();
  const auto text = dir.write("notes.txt", "x").string();
  const auto bare = dir.write("jpg", "x").string();
  EXPECT_EQ(refusal_of(exact, limits), std::nullopt);
  EXPECT_EQ(refusal_of(large, limits), "larger than the limit of 0 MB");
  EXPECT_EQ(refusal_of(text, limits),
            "not an accepted image type (jpg, jpeg, png, gif, ico, webp)");
  EXPECT_EQ(refusal_of(bare, limits),
            "not an accepted image type (jpg, jpeg, png, gif, ico, webp)");
  EXPECT_EQ(refusal_of((dir.path() / "gone.png").string(), limits), "no such file");
  std::filesystem::create_directories(dir.path() / "folder.png");
  EXPECT_EQ(refusal_of((dir.path() / "folder.png").string(), limits), "not a regular file");
}

TEST(UploadAnswer, GivesTheLinkOrTheServicesReason) {
  const struct {
    const char* answer;
    Result<std::string> expected;
  } cases[] = {
      {R"({"files":{"code":200,"url":"https://i/x.png"}})", std::string("https://i/x.png")},
      {R"({"files":{"code":"200","url":"https://i/y.png"}})", std::string("https://i/y.png")},
      {R"({"files":{"code":400,"status":"File too big"}})", fail("File too big")},
      {R"({"files":{"code":"500","status":""}})", fail("Upload failed")},
      {R"({"files":{"code":200}})", fail("the service's answer holds no link")},
      {R"({"nothing":1})", fail("the service's answer holds no upload")},
  };
  for (const auto& c : cases) {
    const auto link = uploaded_link(nlohmann::json::parse(c.answer));
    ASSERT_EQ(link.ok(), c.expected.ok()) << c.answer;
    if (link) {
      EXPECT_EQ(link.value(), c.expected.value()) << c.answer;
    } else {
      EXPECT_EQ(link.error(), c.expected.error()) << c.answer;
    }
  }
}

}  // namespace
}  // namespace tavrin
