#include "folder_scanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "image_types.hpp"
#include "os_error.hpp"
#include "text.hpp"

namespace tavrin {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Entry types that are known not to be directories, even through a link (a link reports DT_LNK).
bool is_known_non_directory(unsigned char type) {
  return type == DT_REG || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

std::string modified_seconds(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return "0";
  return std::to_string(info.st_mtim.tv_sec);
}

struct DirectoryId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryId&) const = default;
};

DirectoryId directory_id(const struct stat& info) {
  return {info.st_dev, info.st_ino};
}

// The kernel's views of processes, devices and drivers: endless or blocking files, and the whole
// machine's state rather than anybody's pictures.
constexpr std::array<std::string_view, 3> kSystemTrees{"/proc", "/sys", "/dev"};

bool lies_in_system_tree(std::string_view canonical) {
  return std::any_of(kSystemTrees.begin(), kSystemTrees.end(), [&](std::string_view tree) {
    return canonical.substr(0, tree.size()) == tree &&
           (canonical.size() == tree.size() || canonical[tree.size()] == '/');
  });
}

// The devices of the system trees that are mounts of their own, so that "/proc" is known when
// reached as an entry of "/" (through a link to "/") as well as through a link to it.
std::vector<dev_t> system_tree_devices() {
  std::vector<dev_t> devices;
  struct stat root {};
  if (::stat("/", &root) != 0) return devices;
  for (const auto tree : kSystemTrees) {
    struct stat info {};
    if (::stat(std::string(tree).c_str(), &info) == 0 && info.st_dev != root.st_dev) {
      devices.push_back(info.st_dev);
    }
  }
  return devices;
}

bool is_link(const dirent& entry, const std::string& path) {
  if (entry.d_type == DT_LNK) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string entries_limit_text(std::size_t limit) {
  return "Folder scan stopped: the folder holds more than " + std::to_string(limit) +
         " entries, the most one scan examines";
}

std::string depth_limit_text(std::size_t limit) {
  return "Folder scan stopped: folders are nested more than " + std::to_string(limit) +
         " levels deep, the deepest one scan goes";
}

// `dir_path` ends with "/" or is the scanned path itself; `relative_dir` is the lossy text of the
// directory below the scanned folder.
class Scanner {
 public:
  // `root` is the scanned folder itself, the first directory of every descent path.
  Scanner(std::vector<LocalFile>& files, DirectoryId root, const ScanLimits& limits)
      : files_(files), descent_{root}, limits_(limits), system_devices_(system_tree_devices()) {}

  Result<void> scan(const std::string& dir_path, const std::string& relative_dir) {
    DirHandle dir(opendir(dir_path.c_str()));
    if (!dir) return fail("Failed to read " + utf8_lossy(dir_path) + ": " + os_error_text(errno));

    std::string entry_path = dir_path;
    if (entry_path.empty() || entry_path.back() != '/') entry_path.push_back('/');
    const std::size_t prefix_length = entry_path.size();
    std::optional<std::string> prefix_text;

    // A listing error ends the listing without a trace, like its end.
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (++entries_seen_ > limits_.max_entries)
        return fail(entries_limit_text(limits_.max_entries));
      entry_path.resize(prefix_length);
      entry_path.append(name);

      // One metadata read per entry serves both the directory test and the record; entries that
      // cannot be directories and are not images need none at all.
      const bool image = has_image_extension(name);
      if (is_known_non_directory(entry->d_type) && !image) continue;
      // Relative to the open directory, so that the kernel resolves one name, not the whole path.
      struct stat info {};
      const int stat_error = ::fstatat(dirfd(dir.get()), entry->d_name, &info, 0) == 0 ? 0 : errno;

      if (stat_error == 0 && S_ISDIR(info.st_mode)) {
        // Links are followed, so a link back to a directory above would repeat the same tree
        // without end; such a directory is passed over like an unreadable entry.
        const DirectoryId id = directory_id(info);
        if (std::find(descent_.begin(), descent_.end(), id) != descent_.end()) continue;
        if (is_system_directory(info, *entry, entry_path)) continue;
        // descent_ holds the scanned folder too, so its size is the depth of the new directory.
        if (descent_.size() > limits_.max_depth) return fail(depth_limit_text(limits_.max_depth));
        std::string child_relative = relative_dir;
        if (!child_relative.empty()) child_relative.push_back('/');
        child_relative += utf8_lossy(name);
        descent_.push_back(id);
        auto scanned = scan(entry_path, child_relative);
        descent_.pop_back();
        if (!scanned) return scanned;
        continue;
      }
      if (!image) continue;
      if (stat_error != 0) return fail(os_error_text(stat_error));

      if (!prefix_text)
        prefix_text = utf8_lossy(std::string_view(entry_path).substr(0, prefix_length));
      LocalFile file;
      file.path = *prefix_text;
      if (is_valid_utf8(name)) {
        file.path.append(name);
        file.filename = name;
      } else {
        file.path += utf8_lossy(name);
      }
      file.relative_dir = relative_dir;
      file.modified_at = modified_seconds(info);
      file.size = static_cast<std::int64_t>(info.st_size);
      files_.push_back(std::move(file));
    }
    return {};
  }

 private:
  bool is_system_directory(const struct stat& info, const dirent& entry,
                           const std::string& path) const {
    if (std::find(system_devices_.begin(), system_devices_.end(), info.st_dev) !=
        system_devices_.end()) {
      return true;
    }
    if (!is_link(entry, path)) return false;
    // Unresolvable even though it was just found to be a directory: passed over as unknown.
    std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path.c_str(), nullptr),
                                                          &std::free);
    return canonical == nullptr || lies_in_system_tree(canonical.get());
  }

  std::vector<LocalFile>& files_;
  std::vector<DirectoryId> descent_;  // the directories from the scanned folder down to this one
  const ScanLimits& limits_;
  const std::vector<dev_t> system_devices_;
  std::size_t entries_seen_ = 0;
};

}  // namespace

bool has_image_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto extension = name.substr(dot + 1);
  // Under full Unicode lower-casing only U+212A (to "k") and U+0130 (to "i" + U+0307) of the
  // non-ASCII characters yield ASCII letters, and neither can complete one of the (ASCII, k-free)
  // image extensions; so a match needs an all-ASCII extension, and ASCII lower-casing decides.
  for (const auto& type : kImageTypes) {
    const std::string_view candidate = type.extension;
    if (candidate.size() != extension.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < extension.size() && equal; ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      equal = c == candidate[i];
    }
    if (equal) return true;
  }
  return false;
}

Result<std::vector<LocalFile>> scan_local_folder(const std::string& path,
                                                 const ScanLimits& limits) {
  struct stat info {};
  const bool is_directory = path.find('\0') == std::string::npos &&
                            ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!is_directory) return fail("Directory does not exist: " + path);

  std::vector<LocalFile> files;
  Scanner scanner(files, directory_id(info), limits);
  auto scanned = scanner.scan(path, "");
  if (!scanned) return std::move(scanned).take_failure();
  return files;
}

}  // namespace tavrin
