/*
 * Checks the two readers of a local file: one appends the bytes to a string as a JSON array of
 * numbers, the other returns them as they are. Most tests put a file in a fresh temporary
 * directory, read it through both functions and compare contents or the exact error text. Text
 * already in the output string must survive a failed read. Pipes, sockets and devices must be
 * refused without blocking, so those reads run on a second thread under a timeout.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "file_reader.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

std::string as_json(const std::string& path) {
  // The seven characters of "prefix:" are in the string before the call, so a reader that cleared
  // the string instead of appending would give a wrong result after substr(7).
  std::string out = "prefix:";
  auto read = append_file_as_json_bytes(path, out);
  // The streamed error() is evaluated on a failed check only, so it is not asked of a successful
  // result.
  EXPECT_TRUE(read) << read.error();
  return out.substr(7);
}

TEST(ReadFile, JsonArrayHasOneNumberPerByteInOrder) {
  struct Case {
    std::string content;
    std::string json;
  };
  // The explicit length 6 is needed because the third content starts with a NUL; built from the
  // bare literal, the string would be empty. Its last byte, 0xff, must come out as 255 and not as
  // -1.
  const std::vector<Case> cases = {
      {"", "[]"},
      {"abc", "[97,98,99]"},
      {std::string("\0\x09\x0a\x63\x64\xff", 6), "[0,9,10,99,100,255]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir.write("f.bin", c.content);
    EXPECT_EQ(as_json(file.string()), c.json);
    auto bytes = read_file_bytes(file.string());
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), c.content);
  }
}

TEST(ReadFile, EveryByteValueAcrossChunkBoundaries) {
  TempDir dir;
  std::string content;
  // 7 and 256 share no factor, so each run of 256 bytes holds every value once: i = 36 gives 252
  // and i = 37 gives 259 % 256 = 3. The 307200 bytes make 1200 such runs.
  for (int i = 0; i < 300 * 1024; ++i) content.push_back(static_cast<char>(i * 7 % 256));
  const auto file = dir.write("big.bin", content);
  const std::string json = as_json(file.string());
  std::string expected = "[";
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (i != 0) expected += ',';
    // Without the cast to unsigned char, bytes from 128 up could print as negative numbers where
    // char is signed.
    expected += std::to_string(static_cast<unsigned char>(content[i]));
  }
  expected += ']';
  EXPECT_EQ(json, expected);
}

TEST(ReadFile, FailureTextsLeaveTheAnswerUntouched) {
  TempDir dir;
  dir.mkdir("folder");
  struct Case {
    std::string path;
    std::string text;
  };
  const std::string base = dir.str();
  // Both functions must give the same text for a missing file, a folder and a path with a NUL
  // inside. The length 4 keeps the "b" behind that NUL.
  const std::vector<Case> cases = {
      {base + "/missing.jpg",
       "Failed to read file " + base + "/missing.jpg: No such file or directory (os error 2)"},
      {base + "/folder", "Failed to read file " + base + "/folder: Is a directory (os error 21)"},
      {base + std::string("/a\0b", 4), "Failed to read file " + base + std::string("/a\0b", 4) +
                                           ": file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    auto read = append_file_as_json_bytes(c.path, out);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.text);
    EXPECT_EQ(out, "kept");
    auto bytes = read_file_bytes(c.path);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.text);
  }
}

// Runs `read` on its own thread. A read still waiting after the grace period is a failure; it is
// then released by opening `fifo` for writing once, so the test ends either way.
Result<void> read_without_waiting(const std::string& fifo, std::function<Result<void>()> read) {
  auto pending = std::async(std::launch::async, std::move(read));
  if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "the read waited for a writer";
    // Opening a pipe for writing with O_NONBLOCK fails while no reader has it open, so one attempt
    // may come too early. The loop retries every 10 ms until the read has returned; without it,
    // get() below could block forever.
    while (pending.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  }
  return pending.get();
}

class UnixSocket {
 public:
  explicit UnixSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // terminated. A path too long to fit is cut here, but the size check below then skips bind and
    // bound() answers false.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = fd_ >= 0 && path.size() < sizeof(address.sun_path) &&
             ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~UnixSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(ReadFile, DevicesPipesAndSocketsAreRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.str() + "/pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string fifo_link = dir.str() + "/link-to-pipe.jpg";
  std::filesystem::create_symlink(fifo, fifo_link);
  const std::string socket_path = dir.str() + "/s.sock";
  UnixSocket socket(socket_path);
  ASSERT_TRUE(socket.bound()) << std::strerror(errno);
  // /dev/zero once gave bytes until the size limit, a quarter of a gigabyte per call.
  const std::string device_link = dir.str() + "/zero.png";
  std::filesystem::create_symlink("/dev/zero", device_link);

  std::vector<std::string> paths = {fifo,        fifo_link,   socket_path,   device_link,
                                    "/dev/zero", "/dev/null", "/dev/urandom"};
  // Which block devices exist differs between machines, so those found here are added and the rest
  // are left out.
  for (const char* block_device : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
    if (std::filesystem::is_block_file(block_device)) paths.emplace_back(block_device);
  }
  for (const auto& path : paths) {
    const std::string text = "Failed to read file " + path + ": Not a regular file";
    std::string out = "kept";
    // The lambda may capture `out` and `path` by reference because read_without_waiting returns
    // after the read has ended.
    auto read = read_without_waiting(fifo, [&] { return append_file_as_json_bytes(path, out); });
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), text);
    EXPECT_EQ(out, "kept");
    auto bytes_read = read_without_waiting(fifo, [&]() -> Result<void> {
      auto bytes = read_file_bytes(path);
      // Turns a failed read of bytes into a Result<void> with the same error, so both readers fit
      // the one helper.
      if (!bytes) return std::move(bytes).take_failure();
      return {};
    });
    ASSERT_FALSE(bytes_read) << path;
    EXPECT_EQ(bytes_read.error(), text);
  }
}

TEST(ReadFile, RefusesFilesOverTheLimit) {
  TempDir dir;
  const auto file = dir.write("huge.bin");
  // One byte over the limit: 268435456 + 1 = 268435457, the size the text below must name.
  std::filesystem::resize_file(file, kMaxReadFileBytes + 1);  // sparse: takes no disk space
  std::string out;
  auto read = append_file_as_json_bytes(file.string(), out);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            "Failed to read file " + file.string() +
                ": File is too large (268435457 bytes; the limit is 268435456 bytes)");
  EXPECT_TRUE(out.empty());
}

TEST(ReadFile, FilesThatReportNoSizeStillStopAtTheLimit) {
  // A regular file that reports a size of 0 and holds far more than 100 bytes.
  const std::string path = "/proc/self/status";
  std::string out;
  auto read = append_file_as_json_bytes(path, out, 100);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Failed to read file " + path +
                              ": File is too large (more than 100 bytes; the limit is 100 bytes)");
  EXPECT_TRUE(out.empty());
  // The same limit passed to the other reader must give the same text, including "more than 100
  // bytes" in place of an exact size.
  auto bytes = read_file_bytes(path, 100);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), read.error());
}

TEST(ReadFile, FileExactlyAtTheLimitIsRead) {
  TempDir dir;
  const auto file = dir.write("four.bin", "abcd");
  std::string out;
  // The limit is inclusive: four bytes pass with a limit of 4 and are refused with a limit of 3.
  ASSERT_TRUE(append_file_as_json_bytes(file.string(), out, 4));
  EXPECT_EQ(out, "[97,98,99,100]");
  EXPECT_FALSE(append_file_as_json_bytes(file.string(), out, 3));
}

}  // namespace
}  // namespace tavrin
