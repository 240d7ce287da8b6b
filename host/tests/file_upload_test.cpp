/*
 * Sends files to small HTTP servers inside the test process and compares the raw requests and the
 * answers. An upload names a file, an album and a token; sending it posts a multipart form and
 * gives back either the service's JSON or a text that can be shown. Cancelling works through a
 * registry of ids: beginning an id gives a ticket, the ticket's cancellable goes along with the
 * send, and the id stays taken while the ticket lives. The last two cases reach the same
 * cancelling through the command router.
 */
#include "file_upload.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "router_test_support.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "upload_test_support.hpp"

namespace tavrin {
namespace {

using json = nlohmann::json;

// Bytes that a text-minded sender would break: a NUL, line breaks, and a boundary-like run.
const std::string kFileBytes = std::string("\x89PNG\r\n") + '\0' + "\r\n--x";

// Members are initialised in the order they are declared, and each needs the one before: the
// directory must exist before the file is written into it, and the path before the upload takes
// it.
struct UploadFixture {
  TempDir dir;
  std::string path = dir.write("sunset.png", kFileBytes).string();
  FileUpload upload{path, "sunset.png", "album-7", "secret-token"};
};

TEST(FileUpload, PostsTheFormThePageSendsAndAnswersTheServiceJsonUnread) {
  UploadFixture f;
  OneRequestServer server(200, R"({ "files": [ {"name": "abc.png"} ], "extra": 1 })");
  const auto answer = send_file_upload(server.url(), f.upload, nullptr);
  ASSERT_TRUE(answer) << answer.error();
  // The answer is not the service's text as sent: the spaces are gone and `extra` now comes before
  // `files`, as it does when JSON is parsed and written out again. The key that the page does not
  // know survives.
  EXPECT_EQ(answer.value(), R"({"extra":1,"files":[{"name":"abc.png"}]})");

  const std::string request = server.request();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // request begins with this line.
  EXPECT_EQ(request.rfind("POST /api/upload/file/json/?reply=json&client=linux HTTP/1.1\r\n", 0),
            0U)
      << request.substr(0, 80);
  EXPECT_EQ(header_value(request, "User-Token"), "secret-token");
  std::smatch boundary;
  const std::string type = header_value(request, "Content-Type");
  // The sender picks the boundary, so it is captured from the header before the expected body can
  // be built.
  ASSERT_TRUE(std::regex_match(type, boundary, std::regex("multipart/form-data; boundary=(.+)")))
      << type;
  // The headers end at the first empty line, and 4 skips its two line breaks. Line breaks within
  // the file's bytes come later and cannot be mistaken for it.
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, build_upload_body(f.upload, boundary[1].str(), kFileBytes));
  // The check above ties what was sent to the body builder; this one spells the form out, so a
  // mistake in the builder itself shows too.
  EXPECT_EQ(body, "--" + boundary[1].str() +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"sunset.png\""
                      "\r\nContent-Type: image/png\r\n\r\n" +
                      kFileBytes + "\r\n--" + boundary[1].str() +
                      "\r\nContent-Disposition: form-data; name=\"albumid\"\r\n\r\nalbum-7\r\n--" +
                      boundary[1].str() + "--\r\n");
}

TEST(FileUpload, UploadsOnOneThreadShareOneConnection) {
  UploadFixture f;
  KeepAliveServer server;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      const auto answer = send_file_upload(server.url(), f.upload, nullptr);
      EXPECT_TRUE(answer) << answer.error();
    }
  });
  // Joining first means all three sends are over when the connections are counted.
  worker.join();
  EXPECT_EQ(server.connections(), 1) << "each small upload paying for a connection of its own";
}

TEST(FileUpload, AKeptConnectionTheServiceClosedIsReplacedAndTheFileSentWhole) {
  UploadFixture f;
  // With 1 the server ends a connection after one answer, so the second and third upload each find
  // the kept one closed. Three answers over three connections show that each file was sent again
  // from its start and none was answered twice.
  KeepAliveServer server(1);
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      const auto answer = send_file_upload(server.url(), f.upload, nullptr);
      EXPECT_TRUE(answer) << i << ": " << answer.error();
    }
  });
  worker.join();
  EXPECT_EQ(server.answered(), 3);
  EXPECT_EQ(server.connections(), 3);
}

// A small body leaves with the headers in one piece and a large one is read out piece by piece;
// either way, and on a new connection after the service closed the kept one, it arrives whole.
TEST(FileUpload, FilesOfEverySizeArriveWholeAlsoOnAReplacedConnection) {
  TempDir dir;
  constexpr std::size_t kKiB = 1024;
  // The empty file is the lower bound, 59 and 61 KiB (60,416 and 62,464 bytes) lie close together
  // on either side of 60 KiB, and 300 KiB is well beyond. The typed zero gives the list a single
  // element type.
  for (const std::size_t size : {std::size_t{0}, 59 * kKiB, 61 * kKiB, 300 * kKiB}) {
    const std::string bytes = varied_bytes(size);
    const std::string name = "photo-" + std::to_string(size) + ".png";
    const FileUpload upload{dir.write(name, bytes).string(), name, "album-7", "t"};

    OneRequestServer server(200, "{}");
    ASSERT_TRUE(send_file_upload(server.url(), upload, nullptr)) << size;
    EXPECT_TRUE(carries_whole(server.request(), upload, bytes)) << size;

    // The count is raised in the server's callback and read by the test, hence atomic.
    std::atomic<int> whole{0};
    KeepAliveServer closing(1, [&](const std::string& request) {
      if (carries_whole(request, upload, bytes)) ++whole;
      return std::string("{}");
    });
    std::thread worker([&] {
      for (int i = 0; i < 2; ++i) {
        const auto answer = send_file_upload(closing.url(), upload, nullptr);
        EXPECT_TRUE(answer) << size << " #" << i << ": " << answer.error();
      }
    });
    worker.join();
    EXPECT_EQ(whole, 2) << size;
    EXPECT_EQ(closing.connections(), 2) << size;
  }
}

TEST(FileUpload, LeavesOutWhatThePageLeavesOut) {
  UploadFixture f;
  // Empty means not given: no album part goes into the form, rather than a part with an empty
  // value.
  f.upload.album_id.clear();
  f.upload.token.clear();
  OneRequestServer server(200, "{}");
  ASSERT_TRUE(send_file_upload(server.url(), f.upload, nullptr));
  const std::string request = server.request();
  EXPECT_EQ(header_value(request, "User-Token"), "");
  EXPECT_EQ(request.find("albumid"), std::string::npos);
}

TEST(FileUpload, FailuresAnswerThePageTexts) {
  const std::string long_text(300, 'e');
  // This is 203 bytes but 201 characters, as each accented letter takes two bytes. The cut falls
  // after 119 characters, before the accents, and the ellipsis makes it 120.
  const std::string accented = std::string(199, 'a') + "\xC3\xA9\xC3\xA9";
  // Answered as it was, it would overflow the stack where the answer is written out for the page.
  const std::string nested_deep =
      R"({"files":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  // An HTML error page is reduced to its title, and an empty body leaves out the colon as well. A
  // status of 200 is still a failure when the body is empty or nested too deeply to be passed on.
  const std::vector<Case> cases{
      {502, "Bad gateway", "Server error (502): Bad gateway"},
      {500, long_text, "Server error (500): " + long_text.substr(0, 119) + "\u2026"},
      {500, accented, "Server error (500): " + std::string(119, 'a') + "\u2026"},
      {502,
       "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n<body>" +
           std::string(3000, 'x') + "</body></html>",
       "Server error (502): 502 Bad Gateway"},
      {200, "", "Server error (200)"},
      {200, nested_deep, "Server error (200): " + nested_deep.substr(0, 119) + "\u2026"},
  };
  UploadFixture f;
  for (const auto& c : cases) {
    OneRequestServer server(c.status, c.body);
    const auto answer = send_file_upload(server.url(), f.upload, nullptr);
    ASSERT_FALSE(answer) << c.body;
    EXPECT_EQ(answer.error(), c.text);
  }
}

TEST(FileUpload, NothingListeningIsAFailedUploadAndAMissingFileItsReadFailure) {
  UploadFixture f;
  std::string closed_url;
  {
    // The server lives only in this block, so afterwards its address is one where nothing listens.
    OneRequestServer server(200, "{}");
    closed_url = server.url();
  }
  const auto refused = send_file_upload(closed_url, f.upload, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Upload failed");

  OneRequestServer server(200, "{}");
  // A server is listening this time, so the failure can come only from the file that is not there.
  f.upload.path = (f.dir.path() / "gone.png").string();
  const auto missing_file = send_file_upload(server.url(), f.upload, nullptr);
  ASSERT_FALSE(missing_file);
  EXPECT_EQ(missing_file.error(),
            "Failed to read file " + f.upload.path + ": No such file or directory (os error 2)");
}

TEST(FileUpload, FilenamesCannotBreakOutOfTheirHeader) {
  // The quote, carriage return and line feed become %22, %0D and %0A, so the name can neither
  // close its quotes nor start a header line of its own. The builder is given the contents
  // separately, which is why the path can be empty.
  FileUpload upload{"", "a\"b\r\nX-Evil: 1.GIF", "", ""};
  const std::string body = build_upload_body(upload, "B", "");
  EXPECT_NE(body.find("filename=\"a%22b%0D%0AX-Evil: 1.GIF\"\r\nContent-Type: image/gif\r\n"),
            std::string::npos)
      << body;
}

TEST(FileUpload, MediaTypeFollowsTheSuffix) {
  // Only the part after the last dot counts, in either case of letters. A name without a dot is
  // taken whole, so `png` is a PNG while `noext` falls back to JPEG, as the unlisted `bmp` does.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"},  {"a.png", "image/png"},
      {"a.gif", "image/gif"},  {"a.ico", "image/x-icon"}, {"a.tar.webp", "image/webp"},
      {"png", "image/png"},    {"a.bmp", "image/jpeg"},   {"noext", "image/jpeg"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(upload_media_type_for(name), type) << name;
}

TEST(FileUpload, CancelEndsAnUploadWaitingForItsAnswer) {
  struct Case {
    std::string name;
    std::function<void(UploadCancels&)> cancel;
    bool later_uploads_refused;
  };
  const std::vector<Case> cases{
      {"its own cancel", [](UploadCancels& cancels) { cancels.cancel("u1"); }, false},
      {"cancelling all (the window closes)", [](UploadCancels& cancels) { cancels.cancel_all(); },
       true},
  };
  for (const auto& c : cases) {
    UploadFixture f;
    OneRequestServer server(200, "{}", false);
    UploadCancels cancels;
    // The ticket is declared before the send that uses its cancellable, so it also outlives that
    // send.
    auto ticket = cancels.begin("u1");
    ASSERT_TRUE(ticket);
    // The launch policy forces a thread of its own. A deferred send would start only at get(), and
    // the wait for the server's request would never end.
    auto sending = std::async(std::launch::async, [&] {
      return send_file_upload(server.url(), f.upload, ticket.value().cancellable());
    });
    (void)server.request();
    // The request has reached the server by now, so the cancel meets an upload that is waiting for
    // its answer and not one still to begin.
    c.cancel(cancels);
    const auto answer = sending.get();
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), "Upload cancelled") << c.name;
    // Cancelling one id leaves others free to begin, while cancelling all also refuses those that
    // come later.
    EXPECT_EQ(!cancels.begin("u2"), c.later_uploads_refused) << c.name;
  }
}

TEST(FileUpload, CancelBeforeTheUploadBeginsEndsItAtOnceAndIdsAreNotSharedInFlight) {
  UploadCancels cancels;
  // A cancel for an id that is not running is remembered and used up by the next begin with that
  // id.
  cancels.cancel("early");
  const auto early = cancels.begin("early");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "Upload cancelled");
  // The early cancel is used up: the same id may begin again.
  {
    auto again = cancels.begin("early");
    ASSERT_TRUE(again);
    const auto twice = cancels.begin("early");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "Upload early is already running");
  }
  // The ticket went away with the block above, which frees the id.
  EXPECT_TRUE(cancels.begin("early"));
}

TEST(FileUpload, CancelArgumentFailures) {
  expect_argument_failures({
      {"cancel_upload", json::object(), missing("uploadId", "cancel_upload")},
      {"cancel_upload",
       {{"uploadId", true}},
       args_text("uploadId", "cancel_upload", "invalid type: boolean `true`, expected a string")},
  });
}

TEST(FileUpload, CancelCommandReachesARunNotYetBegun) {
  OpenState s;
  // An upload's cancel and a run's start share one set of ids. The answer is null although nothing
  // was running, and as the run has no files, its failure comes from the remembered cancel alone.
  EXPECT_EQ(s("cancel_upload", {{"uploadId", "page-1"}}).text, "null");
  const auto answer =
      s("start_sync_uploads",
        {{"runId", "page-1"}, {"token", "t"}, {"parallel", 1}, {"files", json::array()}});
  EXPECT_EQ(answer.outcome, RouteOutcome::failure);
  EXPECT_EQ(answer.text, "Upload cancelled");
}

}  // namespace
}  // namespace tavrin
