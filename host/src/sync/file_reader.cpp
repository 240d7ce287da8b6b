#include "file_reader.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "file_descriptor.hpp"
#include "os_error.hpp"

namespace tavrin {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{256} * 1024;

Failure read_failure(const std::string& path, std::string_view reason) {
  std::string text = "Failed to read file ";
  text += path;
  text += ": ";
  text += reason;
  return fail(std::move(text));
}

constexpr std::string_view kNotRegularText = "Not a regular file";

// Only a file's content is read. Devices, pipes and sockets are refused before they are opened:
// opening one can wait for ever (a pipe without a writer) or act (a tape, a watchdog), and reading
// one can give bytes without end (/dev/zero). A directory is opened so its read fails as usual.
bool has_readable_content(mode_t mode) {
  return S_ISREG(mode) || S_ISDIR(mode);
}

// `info` receives the opened file's metadata.
Result<FileDescriptor> open_for_reading(const std::string& path, struct stat& info) {
  if (::stat(path.c_str(), &info) == 0 && !has_readable_content(info.st_mode)) {
    return read_failure(path, kNotRegularText);
  }
  // Non-blocking in case the file was replaced by a pipe since the check. What is read after the
  // check below is a regular file or a directory, whose reads never take the flag into account.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    // A socket cannot be opened at all; the system answers ENXIO for it.
    if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !has_readable_content(info.st_mode)) {
      return read_failure(path, kNotRegularText);
    }
    return read_failure(path, os_error_text(error));
  }
  if (::fstat(fd.get(), &info) != 0) return read_failure(path, os_error_text(errno));
  if (!has_readable_content(info.st_mode)) return read_failure(path, kNotRegularText);
  return fd;
}

std::string too_large_text(std::string_view size, std::uint64_t limit) {
  std::string text = "File is too large (";
  text += size;
  text += " bytes; the limit is ";
  text += std::to_string(limit);
  text += " bytes)";
  return text;
}

// Opens `path` and hands its content to `on_chunk(const uint8_t*, size_t)` in order, after
// calling `on_size(expected_bytes)` once with the size the file reports (0 when unknown). Stops
// with the too-large text once more than `limit` bytes have been seen, even for files that
// report no size (/proc).
template <class OnSize, class OnChunk>
Result<void> read_in_chunks(const std::string& path, std::uint64_t limit, OnSize&& on_size,
                            OnChunk&& on_chunk) {
  if (path.find('\0') != std::string::npos) return read_failure(path, kNulInPathText);
  struct stat info {};
  auto opened = open_for_reading(path, info);
  if (!opened) return std::move(opened).take_failure();
  const FileDescriptor& fd = opened.value();

  std::uint64_t reported = 0;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    reported = static_cast<std::uint64_t>(info.st_size);
    if (reported > limit) {
      return read_failure(path, too_large_text(std::to_string(reported), limit));
    }
  }
  on_size(reported);

  // A file that reports its size is read whole by the first read, and the next one finds its end;
  // a small file then never costs a large buffer. The buffer is not cleared: each read fills what
  // is used of it.
  const std::size_t chunk_bytes =
      reported > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, reported + 1))
                   : kChunkBytes;
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_bytes);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.get(), chunk_bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failure(path, os_error_text(errno));
    }
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    if (total > limit) {
      return read_failure(path, too_large_text("more than " + std::to_string(limit), limit));
    }
    on_chunk(buffer.get(), static_cast<std::size_t>(got));
  }
}

// "0,".."255," padded to four characters so each byte is one fixed-size copy.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};

  constexpr ByteTexts() {
    for (int value = 0; value < 256; ++value) {
      std::size_t n = 0;
      if (value >= 100) text[value][n++] = static_cast<char>('0' + value / 100);
      if (value >= 10) text[value][n++] = static_cast<char>('0' + value / 10 % 10);
      text[value][n++] = static_cast<char>('0' + value % 10);
      text[value][n++] = ',';
      length[value] = static_cast<std::uint8_t>(n);
    }
  }
};

constexpr ByteTexts kByteTexts;

// Every first touch of fresh memory costs a page fault, one per 4 KiB page; on virtual machines
// that dominates writing a large answer. Asking for huge pages makes it one fault per 2 MiB.
// Only advice: kernels without transparent huge pages ignore it.
void advise_huge_pages(char* begin, std::size_t length) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} * 1024 * 1024;
  if (length < 4 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const auto first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (start + length) & ~(kHugePage - 1);
  // A pointer stepped from `begin`, not one made from an integer, so it keeps its provenance.
  if (last > first) (void)::madvise(begin + (first - start), last - first, MADV_HUGEPAGE);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path, std::uint64_t limit) {
  std::vector<std::uint8_t> bytes;
  auto read = read_in_chunks(
      path, limit, [&](std::uint64_t size) { bytes.reserve(static_cast<std::size_t>(size)); },
      [&](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
  if (!read) return std::move(read).take_failure();
  return bytes;
}

Result<OpenedFile> open_regular_file(const std::string& path, std::uint64_t limit) {
  if (path.find('\0') != std::string::npos) return read_failure(path, kNulInPathText);
  struct stat info {};
  auto opened = open_for_reading(path, info);
  if (!opened) return std::move(opened).take_failure();
  if (S_ISDIR(info.st_mode)) return read_failure(path, os_error_text(EISDIR));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) return read_failure(path, too_large_text(std::to_string(size), limit));
  return OpenedFile{std::move(opened).value(), size};
}

Result<void> append_file_as_json_bytes(const std::string& path, std::string& out,
                                       std::uint64_t limit) {
  const std::size_t original_size = out.size();
  out.push_back('[');
  bool any = false;
  auto read = read_in_chunks(
      path, limit,
      [&](std::uint64_t size) {
        out.reserve(out.size() + static_cast<std::size_t>(size) * 4 + 1);
        advise_huge_pages(out.data() + out.size(), out.capacity() - out.size());
      },
      [&](const std::uint8_t* data, std::size_t n) {
        const std::size_t start = out.size();
        out.resize(start + n * 4);
        char* cursor = out.data() + start;
        for (std::size_t i = 0; i < n; ++i) {
          std::memcpy(cursor, kByteTexts.text[data[i]].data(), 4);
          cursor += kByteTexts.length[data[i]];
        }
        out.resize(static_cast<std::size_t>(cursor - out.data()));
        any = true;
      });
  if (!read) {
    out.resize(original_size);
    return read;
  }
  if (any) {
    out.back() = ']';
  } else {
    out.push_back(']');
  }
  return {};
}

}  // namespace tavrin
