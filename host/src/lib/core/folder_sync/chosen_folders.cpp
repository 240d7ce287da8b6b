/*
 * Decides which files and folders may be used, by whether they lie in a folder that was chosen.
 * Paths are compared as text only after symbolic links are resolved. The chosen folders live in a
 * set guarded by a mutex and are also stored in the database, from which the constructor loads
 * them. For uploads, the check is made on the path and again on the file actually opened.
 */
#include "chosen_folders.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "file_reader.hpp"

namespace tavrin {
namespace {

std::optional<std::string> real_path(const std::string& path) {
  std::error_code error;
  auto real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return real.string();
}

bool within_any(const std::vector<std::string>& roots, std::string_view path) {
  for (const auto& root : roots) {
    if (lies_within(root, path)) return true;
  }
  return false;
}

// Where the file open as `fd` lies: as the system names the descriptor, or else the path resolved
// again, when it still leads to that same file.
std::optional<std::string> opened_path(int fd, const std::string& path) {
  std::error_code error;
  auto named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (!error && named.is_absolute()) return named.string();
  auto real = real_path(path);
  struct stat at_path {};
  struct stat held {};
  // Device and inode together identify a file, so a path that now leads to another file is
  // rejected.
  const bool same_file = real && ::stat(real->c_str(), &at_path) == 0 && ::fstat(fd, &held) == 0 &&
                         at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
  if (!same_file) return std::nullopt;
  return real;
}

Failure not_chosen(std::string_view text, const std::string& path) {
  return fail(std::string(text) + path);
}

}  // namespace

std::string resolved_path(const std::string& path) {
  // System calls would stop at an embedded NUL and resolve a shorter path, so such text is
  // returned unchanged.
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  if (auto real = real_path(path)) return *real;
  std::error_code ignored;
  std::filesystem::path existing = std::filesystem::absolute(path, ignored).lexically_normal();
  std::filesystem::path rest;
  // canonical() needs an existing path, so names are moved from the end into `rest` until a parent
  // resolves. If /a/link leads to /b and nothing lies below it, /a/link/new/x.txt gives
  // /b/new/x.txt/; lies_within ignores the trailing slash.
  while (existing.has_relative_path()) {
    rest = existing.filename() / rest;
    existing = existing.parent_path();
    if (auto real = real_path(existing.string())) {
      return (std::filesystem::path(*real) / rest).lexically_normal().string();
    }
  }
  return (existing / rest).lexically_normal().string();
}

bool lies_within(std::string_view folder, std::string_view path) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (folder.empty() || !path.starts_with(folder)) return false;
  // The slash check keeps /a/photos from containing /a/photos2/x.jpg. "/" needs its own case, as
  // it already ends in the slash.
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

ChosenFolders::ChosenFolders(SyncState& state) : state_(state) {
  auto kept = state_.with_database([](SyncDb& database) { return database.chosen_folders(); });
  // If the read fails, the set starts empty and no folder counts as chosen.
  if (kept) folders_.insert(kept.value().begin(), kept.value().end());
}

Result<void> ChosenFolders::choose(const std::string& folder) {
  {
    const std::lock_guard lock(mutex_);
    folders_.insert(folder);
  }
  // Runs after the mutex is released. The folder already counts as chosen in memory, even when
  // storing it fails.
  return state_.with_database([&](SyncDb& database) { return database.add_chosen_folder(folder); });
}

std::vector<std::string> ChosenFolders::resolved() const {
  std::vector<std::string> folders;
  {
    const std::lock_guard lock(mutex_);
    folders.assign(folders_.begin(), folders_.end());
  }
  // Resolved anew on each call and outside the lock, so changed links are noticed and slow disks
  // do not block choose().
  for (auto& folder : folders) folder = resolved_path(folder);
  return folders;
}

Result<void> ChosenFolders::check_folder(const std::string& folder) const {
  if (within_any(resolved(), resolved_path(folder))) return {};
  return not_chosen(kFolderNotChosenText, folder);
}

OpenUploadFile upload_opener_within(std::vector<std::string> roots) {
  // The roots are fixed here and must already be resolved; folders chosen later do not reach this
  // opener.
  return [roots = std::move(roots)](const std::string& path) -> Result<OpenedUploadFile> {
    if (!within_any(roots, resolved_path(path))) return not_chosen(kFileNotChosenText, path);
    auto opened = open_regular_file(path);
    if (!opened) return std::move(opened).take_failure();
    // The path may have been made to lead elsewhere since it was resolved: what counts is the
    // file that was opened.
    const auto real = opened_path(opened.value().fd.get(), path);
    if (!real || !within_any(roots, *real)) return not_chosen(kFileNotChosenText, path);
    return upload_file_from(std::move(opened).value(), path);
  };
}

}  // namespace tavrin
