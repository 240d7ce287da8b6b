/*
 * Runs the curl-backed upload transfers against small local servers and checks both what the
 * service receives and how each file ends. A test begins files under indexes it chooses, then
 * calls wait, which hands back the ends that are ready, each with its index and verdict. Ends may
 * arrive in another order than the files began, so results are gathered in a map by index. What
 * the server handlers note down is kept in atomics or under a mutex, since the test reads it too.
 */
#include "sync_upload_transfers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "upload_test_support.hpp"
#include "upload_without_metadata.hpp"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Waits until `count` files have ended, by their index.
std::map<std::size_t, UploadVerdict> ends_of(UploadTransfers& transfers, std::size_t count) {
  std::map<std::size_t, UploadVerdict> ends;
  // The limit of 200 rounds of 100 ms, about 20 seconds, turns a missing end into a map that is
  // too small instead of a hang. Callers therefore check the size before they read the verdicts.
  for (int round = 0; ends.size() < count && round < 200; ++round) {
    for (auto& end : transfers.wait(100ms)) ends.emplace(end.index, std::move(end.verdict));
  }
  return ends;
}

// Takes the first quoted filename in the multipart body, which is how the handlers tell which file
// a request carries. Gives an empty string when there is none.
std::string filename_in(const std::string& request) {
  std::smatch name;
  return std::regex_search(request, name, std::regex("filename=\"([^\"]*)\"")) ? name[1].str()
                                                                               : std::string();
}

// Sends nine files with three under way at a time and checks that answers are not mixed up between
// them.
TEST(SyncUploadTransfers, SendsFilesAtOnceOnKeptConnectionsAndTellsEachItsOwnAnswer) {
  TempDir dir;
  std::mutex seen_mutex;
  std::vector<std::string> requests;
  // The answer's image name is built from the request's own filename, so photo-3.png must end with
  // "id-photo-3.png". A verdict given to the wrong file would show another name.
  KeepAliveServer server(0, [&](const std::string& request) {
    {
      const std::lock_guard lock(seen_mutex);
      requests.push_back(request);
    }
    return R"({"files":{"code":200,"name":"id-)" + filename_in(request) +
           R"(","url":"https://img.example/x"}})";
  });
  auto transfers = curl_upload_transfers(server.url(), "secret-token");
  std::vector<SyncUploadFile> files;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "photo-" + std::to_string(i) + ".png";
    files.push_back({dir.write(name, "bytes of " + name).string(), name, "album-7", "t", 10});
  }
  // Three at a time, each new file starting as one ends, as a run sends them.
  std::map<std::size_t, UploadVerdict> ends;
  // Both the next file to start and the index it runs under, so an end's index leads straight back
  // to its entry in files.
  std::size_t next = 0;
  for (; next < 3; ++next) transfers->begin(next, files[next]);
  while (ends.size() < files.size()) {
    for (auto& end : transfers->wait(1s)) {
      ends.emplace(end.index, std::move(end.verdict));
      if (next < files.size()) {
        transfers->begin(next, files[next]);
        ++next;
      }
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ends.at(i).kind, UploadVerdict::Kind::uploaded) << i << ": " << ends.at(i).reason;
    EXPECT_EQ(ends.at(i).image, "id-" + files[i].filename);
  }
  // Nine uploads over at most three connections means that connections were used again.
  EXPECT_LE(server.connections(), 3);
  const std::lock_guard lock(seen_mutex);
  ASSERT_EQ(requests.size(), files.size());
  for (const auto& request : requests) {
    EXPECT_EQ(header_value(request, "User-Token"), "secret-token");
    // In a multipart body a blank line separates a field's headers from its value, so this matches
    // the album id as the complete value of its field.
    EXPECT_NE(request.find("name=\"albumid\"\r\n\r\nalbum-7\r\n"), std::string::npos);
    EXPECT_NE(request.find("bytes of " + filename_in(request)), std::string::npos);
  }
}

// A small body leaves with the headers in one piece and a large one is read out piece by piece;
// either way, and on a new connection after the service closed the kept one, the service gets
// exactly what the file holds.
TEST(SyncUploadTransfers, FilesOfEverySizeArriveWholeAlsoOnAReplacedConnection) {
  constexpr std::size_t kKiB = 1024;
  TempDir dir;
  std::vector<std::pair<SyncUploadFile, std::string>> files;
  // The sizes run from an empty file to 300 * 1024 + 17 = 307217 bytes, the last one not a whole
  // number of KiB.
  for (const std::size_t size : {std::size_t{0}, 59 * kKiB, 61 * kKiB, 300 * kKiB + 17}) {
    const std::string name = "photo-" + std::to_string(size) + ".png";
    std::string bytes = varied_bytes(size);
    SyncUploadFile file{dir.write(name, bytes).string(), name, "album-7", "t", 1};
    files.emplace_back(std::move(file), std::move(bytes));
  }
  std::atomic<int> whole{0};
  KeepAliveServer closing(1, [&](const std::string& request) {
    // Finds the file by the name in the request and counts it only if the body carries exactly
    // that file's bytes.
    for (const auto& [file, bytes] : files) {
      const FileUpload upload{file.path, file.filename, file.album_id, "t"};
      if (filename_in(request) == file.filename && carries_whole(request, upload, bytes)) ++whole;
    }
    return std::string(R"({"files":{"code":200}})");
  });
  auto transfers = curl_upload_transfers(closing.url(), "t");
  // One after another, so that each goes on the connection the one before it left.
  for (std::size_t i = 0; i < files.size(); ++i) {
    transfers->begin(i, files[i].first);
    const auto ends = ends_of(*transfers, 1);
    ASSERT_EQ(ends.size(), 1U) << files[i].first.filename;
    EXPECT_EQ(ends.begin()->second.kind, UploadVerdict::Kind::uploaded)
        << files[i].first.filename << ": " << ends.begin()->second.reason;
  }
  EXPECT_EQ(whole, static_cast<int>(files.size()));
  // This server closes a connection after one request, so four files need four connections and
  // each upload after the first has to replace a closed one.
  EXPECT_EQ(closing.connections(), static_cast<int>(files.size()));
}

// A run asked to remove location data sends each photo's cleaned copy, small or large, and says
// of a photo it could not read that it went as it was.
TEST(SyncUploadTransfers, PhotosGoWithoutTheirLocationWhenTheRunIsAskedTo) {
  TempDir dir;
  // Returns a JPEG with an Exif segment holding a position, and the same JPEG without that
  // segment, which is what the cleaned copy must equal byte for byte.
  const auto photo = [](std::size_t scan_size) {
    std::string scan(scan_size, '\0');
    // Values stay below 200, so the scan never contains 0xff, the byte that introduces a marker in
    // a JPEG.
    for (std::size_t i = 0; i < scan_size; ++i) scan[i] = static_cast<char>(i % 200);
    // The length 6 is given because the text contains zero bytes; without it the string would end
    // at the first one.
    const std::string exif = std::string("Exif\0\0", 6) + "taken at 52.1N 4.3E";
    std::string bytes = "\xff\xd8\xff\xe1";
    // The segment length is written high byte first and includes its own two bytes. The Exif text
    // is 6 + 19 = 25 bytes, so the value is 27, stored as 0 and 27.
    bytes += static_cast<char>((exif.size() + 2) >> 8);
    bytes += static_cast<char>(exif.size() + 2);
    bytes += exif;
    bytes += std::string("\xff\xda\x00\x02", 4) + scan + "\xff\xd9";
    return std::pair{bytes, std::string("\xff\xd8\xff\xda\x00\x02", 6) + scan + "\xff\xd9"};
  };
  const auto [small, small_sent] = photo(100);
  const auto [large, large_sent] = photo(std::size_t{200} * 1024);
  // The Exif segment ends after 2 + 2 + 2 + 25 = 31 bytes, so keeping 30 cuts its last byte off.
  // The position text "52.1N" is still inside, which the count at the end of the test relies on.
  const std::string broken = small.substr(0, 30);
  const struct {
    std::string name;
    std::string content;
    std::string expected;
    // Whether the verdict must carry a notice that the photo went unchanged.
    bool noticed;
  } cases[] = {
      {"small.jpg", small, small_sent, false},
      {"large.jpg", large, large_sent, false},
      {"broken.jpg", broken, broken, true},
  };
  std::atomic<int> whole{0};
  std::atomic<int> located{0};
  KeepAliveServer server(0, [&](const std::string& request) {
    // Counts requests that still contain the position, whichever photo they belong to.
    if (request.find("52.1N") != std::string::npos) ++located;
    for (const auto& c : cases) {
      const FileUpload upload{(dir.path() / c.name).string(), c.name, "a", "t"};
      if (filename_in(request) == c.name && carries_whole(request, upload, c.expected)) ++whole;
    }
    return std::string(R"({"files":{"code":200}})");
  });
  // The wrapped opener is the only difference from a plain run: it stands between the file on disk
  // and what the transfer reads.
  auto transfers =
      curl_upload_transfers(server.url(), "t", opener_without_metadata(open_upload_file));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const SyncUploadFile file{dir.write(cases[i].name, cases[i].content).string(), cases[i].name,
                              "a", "t", 1};
    transfers->begin(i, file);
  }
  const auto ends = ends_of(*transfers, std::size(cases));
  ASSERT_EQ(ends.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ends.at(i).kind, UploadVerdict::Kind::uploaded) << cases[i].name;
    EXPECT_EQ(ends.at(i).notice.has_value(), cases[i].noticed) << cases[i].name;
  }
  EXPECT_EQ(whole, static_cast<int>(std::size(cases)));
  // Only the photo that could not be read went with its location.
  EXPECT_EQ(located, 1);
}

// Goes through the ways an upload can end without success. Each case fixes the verdict's kind, its
// reason text and the failure passed on for deciding about a retry.
TEST(SyncUploadTransfers, EachFileEndsJudgedWithTheTextTheLogShows) {
  using Kind = UploadVerdict::Kind;
  TempDir dir;
  const std::string path = dir.write("a.png", "a").string();
  OneRequestServer not_json(502, "<html>Bad gateway</html>");
  OneRequestServer refused(200, R"({"files":{"code":400,"status":"Duplicated upload"}})");
  OneRequestServer no_record(200, R"({"status":"ok"})");
  OneRequestServer busy(503, "busy", true, "Retry-After: 7\r\n");
  OneRequestServer limited(429, R"({"files":{"code":429,"status":"Slow down"}})");
  OneRequestServer lost(0, "");
  int free_port = 0;
  // Listening picks a free port, and closing it again leaves a port number on which connections
  // are refused.
  const int closed = listen_on_loopback(1, free_port);
  ::close(closed);
  struct Case {
    const char* label;
    std::string url;
    std::string path;
    Kind kind;
    std::string reason;
    std::string failure = "none";  // what the retry rule is given
  };
  // The reason and the failure are judged apart. The 429 takes its reason "Slow down" from the
  // JSON body yet still reports "status 429", while the refusal inside a 200 answer reports no
  // failure. An HTML error page is reduced to its text, and for unreadable files the reason names
  // the local path.
  const std::vector<Case> cases{
      {"a refusal", refused.url(), path, Kind::refused, "Duplicated upload"},
      {"an answer without a files record", no_record.url(), path, Kind::failed,
       "The answer holds no files record"},
      {"an answer that is not JSON", not_json.url(), path, Kind::failed,
       "Server error (502): Bad gateway", "status 502"},
      {"a 503 asking for a wait", busy.url(), path, Kind::failed, "Server error (503): busy",
       "status 503 after 7"},
      {"a 429 whose body refuses", limited.url(), path, Kind::failed, "Slow down", "status 429"},
      {"a connection closed once the request was in", lost.url(), path, Kind::failed,
       "Upload failed", "answer lost"},
      {"nothing listening", "http://127.0.0.1:" + std::to_string(free_port), path, Kind::failed,
       "Upload failed", "refused"},
      {"a file that cannot be read", not_json.url(), dir.path().string() + "/gone.png",
       Kind::unreadable,
       "Failed to read file " + dir.path().string() +
           "/gone.png: No such file or directory (os error 2)"},
      {"a directory", not_json.url(), dir.path().string(), Kind::unreadable,
       "Failed to read file " + dir.path().string() + ": Is a directory (os error 21)"},
  };
  // Flattens the optional failure into one string, so a case can state it briefly: a 503 with a
  // Retry-After of 7 becomes "status 503 after 7".
  const auto described = [](const std::optional<RequestFailure>& failure) -> std::string {
    if (!failure) return "none";
    if (failure->kind == RequestFailure::Kind::status) {
      return "status " + std::to_string(failure->status) +
             (failure->retry_after ? " after " + *failure->retry_after : "");
    }
    if (failure->kind != RequestFailure::Kind::network) return "other";
    switch (failure->network) {
      case NetworkError::refused:
        return "refused";
      case NetworkError::answer_lost:
        return "answer lost";
      case NetworkError::reset:
        return "reset";
      default:
        return "another network failure";
    }
  };
  for (const auto& c : cases) {
    auto transfers = curl_upload_transfers(c.url, "t");
    // Begun under 4 although it is the only file, so the end must carry the given index and not a
    // position counted from 0.
    transfers->begin(4, {c.path, "a.png", "album", "t", 1});
    auto ends = ends_of(*transfers, 1);
    ASSERT_EQ(ends.size(), 1U) << c.label;
    EXPECT_EQ(ends.at(4).kind, c.kind) << c.label;
    EXPECT_EQ(ends.at(4).reason, c.reason) << c.label;
    EXPECT_EQ(ends.at(4).image, std::nullopt) << c.label;
    EXPECT_EQ(described(ends.at(4).failure), c.failure) << c.label;
  }
}

// After a lost answer, the list of recent images is where an upload can be looked for.
TEST(SyncUploadTransfers, ListTheNewestImagesOfTheUserForALostAnswer) {
  // Three entries of which two are usable: a numeric name is read as the text "7", and the bare
  // string is skipped without spoiling the rest of the list.
  OneRequestServer listing(200, R"({"success":true,"data":[{"name":"ab1","title":"cat"},)"
                                R"({"name":7,"title":"dog"},"junk"]})");
  const auto images = curl_upload_transfers(listing.url(), "tok")->newest_images(20);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 2U);
  EXPECT_EQ((*images)[0].name, "ab1");
  EXPECT_EQ((*images)[0].title, "cat");
  EXPECT_EQ((*images)[1].name, "7");
  const std::string request = listing.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET /api/myimages?action=list&pagenum=1&limit=20&sort=uploaded&order=desc HTTP/1.1");
  EXPECT_NE(request.find("User-Token: tok"), std::string::npos);

  OneRequestServer refused(200, R"({"success":false})");
  // A refused listing gives no value, which differs from an empty list of images.
  EXPECT_FALSE(curl_upload_transfers(refused.url(), "tok")->newest_images(20));
  EXPECT_FALSE(curl_upload_transfers(refused.url(), "")->newest_images(20))
      << "without a session there is nothing to look in";
}

TEST(SyncUploadTransfers, CancelEndsAFileWaitingForItsAnswerAndAWakeEndsAWait) {
  TempDir dir;
  // This server takes the request but sends no answer, so the file stays under way until it is
  // cancelled.
  OneRequestServer silent(200, "", false);
  auto transfers = curl_upload_transfers(silent.url(), "t");
  transfers->begin(0, {dir.write("a.png", "a").string(), "a.png", "album", "t", 1});
  while (!silent.request_arrived()) EXPECT_TRUE(transfers->wait(10ms).empty());

  // Called before the wait begins, so the wake has to be remembered. Otherwise the wait below
  // would last its full hour.
  transfers->wake();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(transfers->wait(1h).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1min) << "the wake was lost";

  // The cancelled file's end is returned here directly, without another wait.
  auto ends = transfers->cancel_all();
  ASSERT_EQ(ends.size(), 1U);
  EXPECT_EQ(ends[0].index, 0U);
  EXPECT_EQ(ends[0].verdict.kind, UploadVerdict::Kind::cancelled);
  // A file ends once: after the first cancel nothing is under way, so a second one has nothing to
  // report.
  EXPECT_TRUE(transfers->cancel_all().empty());
}

}  // namespace
}  // namespace tavrin
