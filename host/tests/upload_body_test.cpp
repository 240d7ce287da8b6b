#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_upload.hpp"
#include "upload_test_support.hpp"

namespace tavrin {
namespace {

// A file's bytes from memory, counting every byte it hands out.
class CountingSource final : public UploadFileSource {
 public:
  explicit CountingSource(std::string* bytes, std::uint64_t* read) : bytes_(bytes), read_(read) {}

  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= bytes_->size()) return std::size_t{0};
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_->size() - offset));
    std::copy_n(bytes_->data() + offset, n, into.data());
    *read_ += n;
    return n;
  }

 private:
  std::string* bytes_;
  std::uint64_t* read_;
};

struct CountedBody {
  std::string bytes;
  std::uint64_t read = 0;
  FileUpload upload{"/photos/big.jpg", "big.jpg", "album-7", "t"};
  UploadBodyFrame frame = upload_body_frame(upload, "----boundary");
  std::unique_ptr<UploadBody> body;

  explicit CountedBody(std::string content) : bytes(std::move(content)) {
    const std::uint64_t size = bytes.size();
    body = std::make_unique<UploadBody>(
        frame, upload.path,
        OpenedUploadFile{std::make_unique<CountingSource>(&bytes, &read), size, std::nullopt});
  }
};

// Reads the whole body as a sender would, `room` bytes at a time, and tells the most file bytes
// that were read but not yet taken on by the sender at once.
struct Drained {
  std::string body;
  std::uint64_t most_held = 0;
  std::optional<std::string> failure;
};

Drained drain(CountedBody& counted, std::size_t room) {
  Drained drained;
  std::vector<char> buffer(room);
  const std::uint64_t head = counted.frame.before_file.size();
  for (;;) {
    // What earlier pieces brought of the file has gone on; what this one reads is held until then.
    const std::uint64_t taken_on = std::min<std::uint64_t>(
        drained.body.size() > head ? drained.body.size() - head : 0, counted.bytes.size());
    const auto filled = counted.body->fill(buffer.data(), buffer.size());
    drained.most_held = std::max(drained.most_held, counted.read - taken_on);
    if (!filled) {
      drained.failure = counted.body->failure();
      return drained;
    }
    if (*filled == 0) return drained;
    drained.body.append(buffer.data(), *filled);
  }
}

TEST(UploadBody, HoldsAtMostOnePieceOfTheFileWhateverItsSizeAndTheSendersRoom) {
  constexpr std::size_t kMiB = std::size_t{1024} * 1024;
  for (const std::size_t room : {std::size_t{16} * 1024, std::size_t{64} * 1024, kMiB}) {
    CountedBody counted(varied_bytes((8 * kMiB) + 3));
    const auto drained = drain(counted, room);
    ASSERT_FALSE(drained.failure) << *drained.failure;
    EXPECT_EQ(drained.body, build_upload_body(counted.upload, "----boundary", counted.bytes))
        << room;
    EXPECT_LE(drained.most_held, UploadBody::kMostFileBytesAtOnce) << room;
    EXPECT_GT(drained.most_held, 0U) << room;

    // Sent again on a new connection: from the first byte, read again from the file.
    counted.body->rewind();
    counted.read = 0;
    const auto again = drain(counted, room);
    EXPECT_EQ(again.body, drained.body) << room;
    EXPECT_LE(again.most_held, UploadBody::kMostFileBytesAtOnce) << room;
  }
}

TEST(UploadBody, AFileThatChangesSizeWhileItIsSentFailsWithItsReadText) {
  constexpr std::size_t kSize = std::size_t{200} * 1024;
  struct Case {
    const char* label;
    std::size_t new_size;
    std::string text;
  };
  const std::vector<Case> cases{
      {"shrank", std::size_t{100} * 1024,
       "Failed to read file /photos/big.jpg: the file changed while it was read (102400 of "
       "204800 bytes)"},
      {"grew", std::size_t{300} * 1024,
       "Failed to read file /photos/big.jpg: the file changed while it was read (204801 of "
       "204800 bytes)"},
  };
  for (const auto& c : cases) {
    CountedBody counted(varied_bytes(kSize));
    std::vector<char> buffer(std::size_t{64} * 1024);
    ASSERT_TRUE(counted.body->fill(buffer.data(), buffer.size())) << c.label;
    counted.bytes.resize(c.new_size, 'x');
    const auto drained = drain(counted, buffer.size());
    ASSERT_TRUE(drained.failure) << c.label;
    EXPECT_EQ(*drained.failure, c.text) << c.label;
  }
}

}  // namespace
}  // namespace tavrin
