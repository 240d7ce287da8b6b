/*
 * Follows a local file from the page's request to its bytes. The open_file_for_page command opens
 * the file and answers with its size and a URL ending in a random token; answer_page_file_request
 * then exchanges that URL for the open descriptor, once. The tests that go through the router
 * share the process-wide page_file_grants(), while the others build their own PageFileGrants to
 * control its capacity and clock. A refused request must not use up the grant, but a successful
 * one does.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "command_router.hpp"
#include "page_file_grants.hpp"
#include "sync_state.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

constexpr std::string_view kPage = "tavrin://localhost/sync";
constexpr std::string_view kFilesPrefix = "tavrin://localhost/local-file/";

// Reads from the descriptor's current position until end of file and leaves it open for its owner.
// One read may return less than was asked for, hence the loop. An error also ends it, and then
// shows up as missing bytes in the comparison.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string random_bytes(std::size_t n) {
  std::mt19937 generator(7);
  std::string bytes(n, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFFU);
  return bytes;
}

// Expects a URL that starts with kFilesPrefix; substr throws if the text is shorter than the
// prefix.
std::string token_of(const std::string& url) {
  return url.substr(kFilesPrefix.size());
}

// The command as the page calls it, through the router and the process's shared grants.
struct Opened {
  RouteOutcome outcome;
  // The JSON reply on success, the plain error text on failure.
  std::string text;
};

Opened open_for_page(const json& args) {
  // Each call gets its own state, so a URL that works after this function returns shows that
  // grants are not kept in SyncState.
  SyncState state{std::nullopt};
  std::string out;
  const auto outcome = route_command(state, "open_file_for_page", args, out);
  return {outcome, out};
}

TEST(OpenFileForPage, ArgumentErrorsAndRefusalsUseTheReadTexts) {
  TempDir dir;
  dir.mkdir("folder");
  const std::string fifo = dir.str() + "/pipe.jpg";
  // Opening a pipe for reading normally blocks until a writer appears, so code that opened it that
  // way would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string base = dir.str();
  const auto bad_type = [](std::string_view reason) {
    return "invalid args `path` for command `open_file_for_page`: " + std::string(reason);
  };
  struct Case {
    json args;
    std::string text;
  };
  // The first three cases fail on the argument, the others on the file. /dev/zero never reaches an
  // end, so it has to be refused by type, not by reading. The explicit length 4 keeps the NUL byte
  // inside the path, where a plain literal would stop at "/a".
  const std::vector<Case> cases = {
      {json::object(), bad_type("command open_file_for_page missing required key path")},
      {{{"path", 3}}, bad_type("invalid type: integer `3`, expected a string")},
      {{{"path", nullptr}}, bad_type("invalid type: null, expected a string")},
      {{{"path", base + "/missing.jpg"}},
       "Failed to read file " + base + "/missing.jpg: No such file or directory (os error 2)"},
      {{{"path", base + "/folder"}},
       "Failed to read file " + base + "/folder: Is a directory (os error 21)"},
      {{{"path", fifo}}, "Failed to read file " + fifo + ": Not a regular file"},
      {{{"path", "/dev/zero"}}, "Failed to read file /dev/zero: Not a regular file"},
      {{{"path", base + std::string("/a\0b", 4)}},
       "Failed to read file " + base + std::string("/a\0b", 4) +
           ": file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const auto answer = open_for_page(c.args);
    EXPECT_EQ(answer.outcome, RouteOutcome::failure) << c.args.dump();
    EXPECT_EQ(answer.text, c.text) << c.args.dump();
  }
}

TEST(OpenFileForPage, AnswersAOneTimeUrlThatServesTheExactBytes) {
  TempDir dir;
  // Larger than one read of the stream, every byte value included.
  const std::string content = random_bytes(300 * 1024 + 17);
  // The space in the folder name would need escaping if the path were part of the URL.
  const auto path = dir.write("a b/photo.jpg", content);

  const auto answer = open_for_page({{"path", path.string()}});
  ASSERT_EQ(answer.outcome, RouteOutcome::success) << answer.text;
  const auto reply = json::parse(answer.text);
  EXPECT_EQ(reply.at("size").get<std::uint64_t>(), content.size());
  const auto url = reply.at("url").get<std::string>();
  ASSERT_TRUE(url.starts_with(kFilesPrefix)) << url;
  // 256 random bits, nothing of the path in it.
  EXPECT_EQ(token_of(url).size(), 64U);
  EXPECT_EQ(token_of(url).find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second request for the same file must get a token of its own. Its grant is never fetched and
  // stays behind in the shared store.
  EXPECT_NE(open_for_page({{"path", path.string()}}).text, answer.text);

  auto served = answer_page_file_request(page_file_grants(), url, "GET", kPage);
  ASSERT_EQ(served.status, 200) << served.text;
  ASSERT_TRUE(served.file.has_value());
  EXPECT_EQ(served.file->size, content.size());
  // At 307217 bytes the content takes at least five reads of the 65536-byte buffer.
  EXPECT_EQ(read_all(served.file->fd.get()), content);

  // The first answer used up the grant, so the same URL is now as unknown as one that was never
  // issued.
  const auto again = answer_page_file_request(page_file_grants(), url, "GET", kPage);
  EXPECT_EQ(again.status, 404);
  EXPECT_FALSE(again.file.has_value());
}

TEST(PageFileRequest, RefusalsLeaveTheGrantForOurPage) {
  TempDir dir;
  const auto path = dir.write("a.png", "abc");
  PageFileGrants grants;
  auto granted = grants.grant(path.string());
  ASSERT_TRUE(granted) << granted.error();
  const std::string url = granted.value().url;

  struct Case {
    std::string uri;
    std::string method;
    // Address of the page that makes the request, checked separately from the address it asks for.
    std::string view_uri;
    int status;
  };
  // A wrong page or a wrong host gives 403, a method other than GET gives 405, and a token that
  // matches no grant gives 404. The token must match in full: one character more or one less is
  // refused. All cases use the single grant made above.
  const std::vector<Case> refused = {
      {url, "GET", "http://127.0.0.1:8000/", 403},
      {url, "GET", "tavrin://localhost.evil/", 403},
      {url, "GET", "tavrin://other/", 403},
      {url, "GET", "", 403},
      {"tavrin://other/local-file/" + token_of(url), "GET", std::string(kPage), 403},
      {url, "POST", std::string(kPage), 405},
      {url, "HEAD", std::string(kPage), 405},
      {std::string(kFilesPrefix) + std::string(64, '0'), "GET", std::string(kPage), 404},
      {std::string(kFilesPrefix), "GET", std::string(kPage), 404},
      {url + "x", "GET", std::string(kPage), 404},
      {url.substr(0, url.size() - 1), "GET", std::string(kPage), 404},
  };
  for (const auto& c : refused) {
    const auto answer = answer_page_file_request(grants, c.uri, c.method, c.view_uri);
    EXPECT_EQ(answer.status, c.status) << c.uri << " " << c.method << " from " << c.view_uri;
    EXPECT_FALSE(answer.file.has_value());
  }

  // A query or fragment does not change which file is meant.
  const auto served = answer_page_file_request(grants, url + "?x#y", "GET", "tavrin://localhost");
  // The grant is still there after every refusal, and the bare origin without a path counts as our
  // page.
  ASSERT_EQ(served.status, 200) << served.text;
  EXPECT_EQ(read_all(served.file->fd.get()), "abc");
}

TEST(PageFileGrants, ServesTheFileAsOpenedEvenIfThePathChangesAfterwards) {
  TempDir dir;
  const auto path = dir.write("a.png", "first");
  PageFileGrants grants;
  auto granted = grants.grant(path.string());
  ASSERT_TRUE(granted);
  // Removing the file first matters: the new one then gets its own inode, while the open
  // descriptor keeps the old one alive. Overwriting in place would have changed the granted file
  // itself.
  std::filesystem::remove(path);
  dir.write("a.png", "other content");
  auto file = grants.claim(token_of(granted.value().url));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size, 5U);
  EXPECT_EQ(read_all(file->fd.get()), "first");
}

TEST(PageFileGrants, UnfetchedGrantsExpireAndTheOldestGivesWayWhenFull) {
  TempDir dir;
  const auto path = dir.write("a.png", "abc");
  // The grants read this variable through the lambda, so the test moves time forward without
  // sleeping.
  auto now = PageFileGrants::Clock::time_point{};
  PageFileGrants grants(PageFileGrants::Options{
      .capacity = 2, .lifetime = std::chrono::seconds(60), .now = [&] { return now; }});
  // Each grant moves the clock on by one second, so no two have the same age and the oldest is
  // well defined.
  const auto grant = [&] {
    auto granted = grants.grant(path.string());
    EXPECT_TRUE(granted) << granted.error();
    now += std::chrono::seconds(1);
    return granted ? token_of(granted.value().url) : std::string();
  };

  // A page that reloaded mid-run left grants it never fetched: they must not block later files.
  const auto abandoned = grant();
  const auto second = grant();
  const auto third = grant();
  EXPECT_FALSE(grants.claim(abandoned).has_value());
  // The third grant pushed out the abandoned one, leaving second and third. This one finds the
  // store full again and pushes out second.
  const auto fourth = grant();
  EXPECT_TRUE(grants.claim(fourth).has_value());
  EXPECT_TRUE(grants.claim(third).has_value());
  EXPECT_FALSE(grants.claim(second).has_value()) << "gave way to the fourth";

  // Granted at second 4 and claimed at second 63, so its age of 59 is just inside the 60-second
  // lifetime.
  const auto fresh = grant();
  now += std::chrono::seconds(57);
  const auto late = grant();
  EXPECT_TRUE(grants.claim(fresh).has_value()) << "fetched within its minute";
  // The late grant was made at second 62 and is claimed at second 123, an age of 61.
  now += std::chrono::seconds(60);
  EXPECT_FALSE(grants.claim(late).has_value()) << "expired";
}

TEST(PageFileGrants, RefusesFilesOverTheReadLimit) {
  TempDir dir;
  const auto path = dir.write("big.png");
  // Setting the size makes a file one byte over the limit without writing that much data.
  std::filesystem::resize_file(path, kMaxReadFileBytes + 1);
  PageFileGrants grants;
  const auto granted = grants.grant(path.string());
  // The size is checked when the grant is made, so no URL is ever handed out for such a file.
  ASSERT_FALSE(granted);
  EXPECT_EQ(granted.error(), "Failed to read file " + path.string() + ": File is too large (" +
                                 std::to_string(kMaxReadFileBytes + 1) + " bytes; the limit is " +
                                 std::to_string(kMaxReadFileBytes) + " bytes)");
}

}  // namespace
}  // namespace tavrin
