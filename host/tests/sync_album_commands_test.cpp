#include "sync_album_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "router_test_support.hpp"
#include "test_http_server.hpp"

namespace tavrin {
namespace {

using json = nlohmann::json;

// Without a line break the search gives npos, and the whole text is returned.
std::string request_line(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// The body starts after the blank line that ends the headers; the 4 skips the two line breaks
// themselves. A request without that blank line gives an empty body.
std::string body_of(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// Retries that wait no real time.
RetryTiming instant() {
  return {[] { return 0.5; }, 0.0};
}

// A port on which nothing listens.
std::string closed_url() {
  // Listening first yields a port number that is free, written into port by the call. Closing the
  // socket straight away means a later connection to that number finds no listener.
  int port = 0;
  ::close(listen_on_loopback(1, port));
  return "http://127.0.0.1:" + std::to_string(port);
}

TEST(SyncAlbumCalls, ViewingAsksForThePageOfTheAlbumWithTheToken) {
  OneRequestServer server(200, R"({ "success": true, "data": { "folders": [] } })");
  const auto answer = view_album_at(server.url(), "secret-token", "7 & id=8", 2, 50);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), "[]");
  const std::string request = server.request();
  EXPECT_EQ(request_line(request),
            "GET /api/album?id=7%20%26%20id%3D8&mode=view&pagenum=2&limit=50 HTTP/1.1")
      << "the album id cannot add a field of its own";
  EXPECT_EQ(header_value(request, "User-Token"), "secret-token");
}

TEST(SyncAlbumCalls, CreatingAFolderPostsTheJsonThePageSends) {
  OneRequestServer server(200, R"({"success":true,"data":{"folder":{"id":41}}})");
  const auto answer = create_folder_at(server.url(), "secret-token", "Trip \"2024\"\n", "7", "9");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), R"({"id":"41"})");
  const std::string request = server.request();
  EXPECT_EQ(request_line(request), "POST /api/album HTTP/1.1");
  EXPECT_EQ(header_value(request, "Content-Type"), "application/json");
  EXPECT_EQ(header_value(request, "User-Token"), "secret-token");
  EXPECT_EQ(
      body_of(request),
      R"({"action":"create_folder","main_album_id":"7","parent_id":"9","name":"Trip \"2024\"\n"})");
}

TEST(SyncAlbumCalls, AnEmptyTokenSendsNoTokenHeader) {
  OneRequestServer server(200, "{}");
  ASSERT_TRUE(view_album_at(server.url(), "", "7", 1, 50));
  const std::string request = server.request();
  // The raw request is searched, so a header sent with an empty value would fail as well as one
  // with content.
  EXPECT_EQ(request.find("User-Token"), std::string::npos) << request;
}

TEST(SyncAlbumCalls, AnswersThatAreNotJsonAndNoAnswerAtAllFail) {
  {
    // Like the page's own calls, a JSON answer is read whatever its status.
    OneRequestServer server(403, R"({"success":false,"message":"no"})");
    const auto answer = view_album_at(server.url(), "t", "7", 1, 50);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer.value(), "null");
  }
  {
    OneRequestServer server(404, "<html>Not here</html>");
    const auto answer = create_folder_at(server.url(), "t", "F", "7", "7", instant());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Server error (404): Not here");
  }
  const auto unanswered = view_album_at(closed_url(), "t", "7", 1, 50, instant());
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), "Request failed");
}

TEST(SyncAlbumCalls, ATokenWithALineBreakIsNeverSent) {
  // Covers a full line break, a bare line feed and a NUL byte. Either line break would end the
  // header and let the rest of the token pass as a header of its own.
  for (const std::string& token :
       std::vector<std::string>{"t\r\nX-Injected: 1", "t\nX-Injected: 1", std::string("t\0x", 3)}) {
    OneRequestServer server(200, "{}");
    const auto answer = view_album_at(server.url(), token, "7", 1, 50);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Request failed");
    // The refusal must come before sending; failing after the request went out would not be
    // enough.
    EXPECT_FALSE(server.request_arrived());
  }
}

TEST(SyncAlbumCalls, FoldersMadeAtOnceAnswerEachInTheOrderAsked) {
  std::mutex seen_mutex;
  std::vector<std::string> bodies;
  KeepAliveServer server(0, [&](const std::string& request) -> std::string {
    const json body = json::parse(body_of(request));
    {
      const std::lock_guard lock(seen_mutex);
      bodies.push_back(body.dump());
    }
    const std::string name = body.at("name");
    if (name == "broken") return "not json";
    return json{{"success", true}, {"data", {{"folder", {{"id", "id-" + name}}}}}}.dump();
  });
  const std::vector<std::string> names{"a", "broken", "c", "d"};
  const json made = json::parse(create_folders_at(server.url(), "secret-token", names, "7", "9"));
  EXPECT_EQ(made, json::parse(R"([
    {"id": "id-a"},
    {"failure": "Server error (200): not json"},
    {"id": "id-c"},
    {"id": "id-d"}
  ])"));
  EXPECT_LE(server.connections(), 4);
  const std::lock_guard lock(seen_mutex);
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies.front(),
            R"({"action":"create_folder","main_album_id":"7","name":"a","parent_id":"9"})");

  const json unanswered =
      json::parse(create_folders_at(closed_url(), "t", names, "7", "7", instant()));
  ASSERT_EQ(unanswered.size(), names.size());
  for (const auto& one : unanswered) EXPECT_EQ(one, json({{"failure", "Request failed"}}));
}

// The answers a run reads, as the page's readers of album contents and new folders read them.
TEST(SyncAlbumCalls, AnswersAreReadAsThePageReadsThem) {
  struct Case {
    const char* label;
    std::string service_answer;
    std::string folders;  // as viewing the album answers it
    std::string made;     // as making a folder answers it
  };
  const std::vector<Case> cases{
      {"folders with ids as numbers and texts; entries without an id left out",
       R"({"success":true,"data":{"folders":[{"id":7,"name":"2024"},{"id":"8","name":5},)"
       R"({"name":"no id"},{"id":"","name":"empty id"},"junk",{"id":9}]}})",
       R"([{"id":"7","name":"2024"},{"id":"8","name":"5"},{"id":"9","name":""}])",
       R"({"id":null})"},
      {"a success without data", R"({"success":true})", "[]", R"({"id":null})"},
      {"folders that are not a list", R"({"success":true,"data":{"folders":{"id":1}}})", "[]",
       R"({"id":null})"},
      {"a success that is text", R"({"success":"true","data":{"folder":{"id":3}}})", "null",
       R"({"id":null})"},
      {"a new folder", R"({"success":true,"data":{"folder":{"id":12.0}}})", "[]", R"({"id":"12"})"},
      {"a new folder with an empty id", R"({"success":true,"data":{"folder":{"id":""}}})", "[]",
       R"({"id":null})"},
      {"a refusal", R"({"success":false,"data":{"folder":{"id":3}}})", "null", R"({"id":null})"},
      {"not a record", R"([1])", "null", R"({"id":null})"},
  };
  for (const auto& c : cases) {
    {
      OneRequestServer server(200, c.service_answer);
      const auto folders = view_album_at(server.url(), "t", "7", 1, 50);
      ASSERT_TRUE(folders) << c.label << ": " << folders.error();
      EXPECT_EQ(folders.value(), c.folders) << c.label;
    }
    OneRequestServer server(200, c.service_answer);
    const auto made = create_folder_at(server.url(), "t", "F", "7", "7");
    ASSERT_TRUE(made) << c.label << ": " << made.error();
    EXPECT_EQ(made.value(), c.made) << c.label;
  }
}

// Answers each request with the next of `replies` (a whole HTTP reply, or "" to close the
// connection once the request is in), then with `otherwise`; every GET with `listing` when there
// is one. Keeps every request line.
struct ScriptedService {
  std::mutex mutex;
  std::vector<std::string> replies;
  std::vector<std::string> requests;
  std::string otherwise;
  std::string listing;

  std::function<std::string(const std::string&)> answer() {
    return [this](const std::string& request) {
      const std::lock_guard lock(mutex);
      requests.push_back(request_line(request).substr(0, request_line(request).find(' ', 5)));
      if (!listing.empty() && request.starts_with("GET ")) return listing;
      if (replies.empty()) return otherwise;
      std::string next = std::move(replies.front());
      replies.erase(replies.begin());
      return next;
    };
  }
};

std::string reply(int status, const std::string& body, const std::string& headers = {}) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

TEST(SyncAlbumCalls, FailuresThatPassAreSentAgainAndALostFolderIsLookedForFirst) {
  const std::string made = reply(200, R"({"success":true,"data":{"folder":{"id":"new"}}})");
  const std::string listed_none = reply(200, R"({"success":true,"data":{"folders":[]}})");
  const std::string listed_made =
      reply(200, R"({"success":true,"data":{"folders":[{"id":"kept","name":"F"}]}})");
  const std::string busy = reply(503, "busy", "Retry-After: 1\r\n");
  struct Case {
    const char* label;
    std::vector<std::string> replies;
    std::string listing;
    std::string answer;  // what making folder "F" answers, or its failure
    std::vector<std::string> requests;
  };
  const std::string view = "GET /api/album?id=9&mode=view&pagenum=1&limit=50";
  const std::string post = "POST /api/album";
  const std::vector<Case> cases{
      {"a 503, then made", {busy, made}, listed_none, R"({"id":"new"})", {post, view, post}},
      {"the answer lost, the folder there", {""}, listed_made, R"({"id":"kept"})", {post, view}},
      {"a refusal is not sent again",
       {reply(400, R"({"success":false})")},
       listed_none,
       R"({"id":null})",
       {post}},
      {"no listing, so never sent blind",
       {busy},
       reply(500, "no list"),
       "Server error (503): busy",
       {post, view, view, view, view}},
      {"a server error every time, five attempts in all",
       {},
       listed_none,
       "Server error (500): broken",
       {post, view, post, view, post, view, post, view, post}},
  };
  for (const auto& c : cases) {
    ScriptedService service;
    service.replies = c.replies;
    service.listing = c.listing;
    service.otherwise = reply(500, "broken");
    {
      KeepAliveServer server(0, service.answer());
      const auto answer = create_folder_at(server.url(), "t", "F", "7", "9", instant());
      EXPECT_EQ(answer ? answer.value() : answer.error(), c.answer) << c.label;
    }
    EXPECT_EQ(service.requests, c.requests) << c.label;
  }
}

TEST(SyncAlbumCalls, ViewingGoesAgainAfterAResetAndHonoursNoMoreThanFiveAttempts) {
  ScriptedService service;
  service.replies = {"", reply(429, "slow", "Retry-After: 2\r\n"),
                     reply(200, R"({"success":true,"data":{"folders":[]}})")};
  {
    KeepAliveServer server(0, service.answer());
    const auto folders = view_album_at(server.url(), "t", "7", 1, 50, instant());
    ASSERT_TRUE(folders) << folders.error();
    EXPECT_EQ(folders.value(), "[]");
  }
  EXPECT_EQ(service.requests.size(), 3U);
  ScriptedService down;
  down.otherwise = reply(502, "down");
  KeepAliveServer server(0, down.answer());
  const auto folders = view_album_at(server.url(), "t", "7", 1, 50, instant());
  ASSERT_FALSE(folders);
  EXPECT_EQ(folders.error(), "Server error (502): down");
  EXPECT_EQ(down.requests.size(), 5U);
}

// A call's waits hold a worker other commands share: a Retry-After longer than they may add up to
// ends the call with the failure it came with, whichever call it is.
TEST(SyncAlbumCalls, ARetryAfterLongerThanACallMayWaitEndsTheCall) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::size_t requests;
    const char* error;  // empty: the listing comes
  };
  const std::string folders = reply(200, R"({"success":true,"data":{"folders":[]}})");
  const std::vector<Case> cases = {
      {"too long at once",
       {reply(429, "slow", "Retry-After: 31\r\n")},
       1,
       "Server error (429): slow"},
      {"within the bound", {reply(503, "busy", "Retry-After: 29\r\n"), folders}, 2, ""},
      {"too long together",
       {reply(503, "busy", "Retry-After: 20\r\n"), reply(503, "late", "Retry-After: 20\r\n")},
       2,
       "Server error (503): late"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService service;
    service.replies = c.replies;
    service.otherwise = folders;
    KeepAliveServer server(0, service.answer());
    const auto answer = view_album_at(server.url(), "t", "7", 1, 50, instant());
    EXPECT_EQ(service.requests.size(), c.requests);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(answer) << answer.error();
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

TEST(SyncAlbumCommands, ReadTheirArgumentsWithExactTexts) {
  // A valid set of arguments. The view cases below spoil one key of it at a time, so the reported
  // text can only come from that key.
  const json view = {{"token", "t"}, {"albumId", "7"}, {"page", 1}, {"limit", 50}};
  const auto view_with = [&](const char* key, const json& value) {
    return with_arg(view, key, value);
  };
  // The numbers lie just outside the ranges: page 0 where 1 is the lowest, limit 501 where 500 is
  // the highest, and lists of 0 and 9 names where 1 to 8 are allowed. A wrong element inside the
  // list is reported under the key of the list.
  expect_argument_failures({
      {"view_sync_album", without_arg(view, "token"), missing("token", "view_sync_album")},
      {"view_sync_album", view_with("albumId", 7),
       args_text("albumId", "view_sync_album", "invalid type: integer `7`, expected a string")},
      {"view_sync_album", view_with("page", 0),
       args_text("page", "view_sync_album",
                 "invalid value: integer `0`, expected an integer from 1 to 1000000")},
      {"view_sync_album", view_with("limit", 501),
       args_text("limit", "view_sync_album",
                 "invalid value: integer `501`, expected an integer from 1 to 500")},
      {"create_sync_folder",
       {{"token", "t"}, {"name", "F"}, {"mainAlbumId", "7"}},
       missing("parentId", "create_sync_folder")},
      {"create_sync_folder",
       {{"token", "t"}, {"name", nullptr}, {"mainAlbumId", "7"}, {"parentId", "7"}},
       args_text("name", "create_sync_folder", "invalid type: null, expected a string")},
      {"create_sync_folders",
       {{"token", "t"}, {"names", json::array()}, {"mainAlbumId", "7"}, {"parentId", "7"}},
       args_text("names", "create_sync_folders", "invalid length 0, expected 1 to 8 texts")},
      {"create_sync_folders",
       {{"token", "t"},
        {"names", json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9"})},
        {"mainAlbumId", "7"},
        {"parentId", "7"}},
       args_text("names", "create_sync_folders", "invalid length 9, expected 1 to 8 texts")},
      {"create_sync_folders",
       {{"token", "t"}, {"names", json::array({"a", 5})}, {"mainAlbumId", "7"}, {"parentId", "7"}},
       args_text("names", "create_sync_folders", "invalid type: integer `5`, expected a string")},
      {"create_sync_folders",
       {{"token", "t"}, {"names", "a"}, {"mainAlbumId", "7"}, {"parentId", "7"}},
       args_text("names", "create_sync_folders",
                 R"(invalid type: string "a", expected a sequence)")},
  });
}

}  // namespace
}  // namespace tavrin
