#include "sent_content.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "sync_upload_transfers.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

std::string modified_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return std::to_string(info.st_mtim.tv_sec);
}

struct Compared {
  std::optional<std::string> hash;
  bool already_sent = false;
  std::optional<std::string> sent_as;
};

Compared compare(const OpenUploadFile& open, const std::filesystem::path& path) {
  auto opened = open(path.string());
  EXPECT_TRUE(opened) << (opened ? "" : opened.error());
  if (!opened) return {};
  return {opened.value().content_hash, opened.value().already_sent, opened.value().sent_as};
}

TEST(SentContent, AnImageTheJobSentBeforeIsKnownWhereverItStands) {
  TempDir dir;
  const auto a = dir.write("2023/beach.jpg", "the same photo");
  const auto b = dir.write("copies/beach copy.jpg", "the same photo");
  const auto other = dir.write("2023/dunes.jpg", "another photo");
  const auto renamed = dir.write("2024/renamed.jpg", "a photo sent before");
  const auto unchanged = dir.write("2024/kept.jpg", "a photo kept as it was");
  const auto changed = dir.write("2024/edited.jpg", "a photo edited since");

  // What the first run recorded of the renamed photo under its old name, and of the two others.
  const Compared earlier = compare(opener_skipping_sent_content(open_upload_file, {}), renamed);
  ASSERT_TRUE(earlier.hash);
  const std::vector<UploadedContent> records = {
      {(dir.path() / "2023/old name.jpg").string(), 19, "1700000000", *earlier.hash, "img-old"},
      {unchanged.string(), 22, modified_of(unchanged), "recorded-hash", "img-kept"},
      {changed.string(), 3, modified_of(changed), "hash-before-the-edit", "img-edited"},
  };
  const OpenUploadFile open = opener_skipping_sent_content(open_upload_file, records);

  const struct {
    const char* name;
    std::filesystem::path path;
    bool already_sent;
    std::optional<std::string> sent_as;
  } cases[] = {
      {"first of two copies", a, false, std::nullopt},
      {"second copy, in another folder", b, true, std::nullopt},
      {"other content", other, false, std::nullopt},
      {"renamed since it was sent", renamed, true, "img-old"},
      // Its own record says it was sent as it is now: its hash is taken from there, unread.
      {"unchanged", unchanged, true, "img-kept"},
      {"changed since it was sent", changed, false, std::nullopt},
  };
  std::map<std::string, std::string> hashes;
  for (const auto& c : cases) {
    const Compared seen = compare(open, c.path);
    ASSERT_TRUE(seen.hash) << c.name;
    hashes[c.name] = *seen.hash;
    EXPECT_EQ(seen.already_sent, c.already_sent) << c.name;
    EXPECT_EQ(seen.sent_as, c.sent_as) << c.name;
  }
  EXPECT_EQ(hashes["first of two copies"], hashes["second copy, in another folder"]);
  EXPECT_NE(hashes["first of two copies"], hashes["other content"]);
  EXPECT_EQ(hashes["unchanged"], "recorded-hash");
  EXPECT_NE(hashes["changed since it was sent"], "hash-before-the-edit");
  EXPECT_EQ(hashes["other content"].size(), 64U) << "BLAKE2b-256 in hex";
}

// Through a run's transfers: the second copy is not sent and ends as a duplicate of the first,
// with the hash its record keeps; without the comparison both copies go.
TEST(SentContent, ARunSendsEachContentOnceOnlyWhenAskedTo) {
  TempDir dir;
  const std::vector<SyncUploadFile> files = {
      {dir.write("a/one.jpg", "same").string(), "one.jpg", "a", "t", 4},
      {dir.write("b/two.jpg", "same").string(), "two.jpg", "a", "t", 4},
  };
  for (const bool compared : {true, false}) {
    std::atomic<int> requests{0};
    KeepAliveServer server(0, [&](const std::string&) {
      ++requests;
      return std::string(R"({"files":{"code":200,"name":"img-1"}})");
    });
    auto transfers = curl_upload_transfers(
        server.url(), "t",
        compared ? opener_skipping_sent_content(open_upload_file, {}) : open_upload_file);
    transfers->begin(0, files[0]);
    transfers->begin(1, files[1]);
    std::map<std::size_t, UploadVerdict> ends;
    for (int round = 0; ends.size() < 2 && round < 200; ++round) {
      for (auto& end : transfers->wait(100ms)) ends.emplace(end.index, std::move(end.verdict));
    }
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_EQ(ends.at(0).kind, UploadVerdict::Kind::uploaded);
    EXPECT_EQ(ends.at(1).kind,
              compared ? UploadVerdict::Kind::duplicate : UploadVerdict::Kind::uploaded);
    EXPECT_EQ(requests, compared ? 1 : 2);
    if (compared) {
      const auto record = outcome_of_upload(files[1], ends.at(1));
      ASSERT_TRUE(record);
      EXPECT_EQ(record->status, "synced");
      EXPECT_EQ(record->content_hash, ends.at(0).content_hash);
      EXPECT_TRUE(record->content_hash);
    }
  }
}

}  // namespace
}  // namespace tavrin
