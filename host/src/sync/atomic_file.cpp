#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "file_descriptor.hpp"
#include "os_error.hpp"

namespace tavrin {
namespace {

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> sync_directory(const std::filesystem::path& dir) {
  const FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                     mode_t mode, const BeforeRename& before_rename) {
  std::string temp = file.string() + ".tmp-XXXXXX";
  const FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return fail(os_error_text(errno));
  auto written = write_all(fd.get(), bytes);
  if (written && ::fchmod(fd.get(), mode) != 0) written = fail(os_error_text(errno));
  if (written && ::fsync(fd.get()) != 0) written = fail(os_error_text(errno));
  if (written && before_rename) written = before_rename();
  if (written && ::rename(temp.c_str(), file.c_str()) != 0) written = fail(os_error_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The rename itself is durable only once the directory is synced.
  return sync_directory(file.parent_path().empty() ? "." : file.parent_path());
}

Result<std::string> read_file_up_to(const std::filesystem::path& file, std::size_t limit) {
  const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return fail(os_error_text(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > limit) {
    return fail("larger than " + std::to_string(limit) + " bytes");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      return fail("larger than " + std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tavrin
