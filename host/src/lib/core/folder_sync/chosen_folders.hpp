#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_upload.hpp"
#include "result.hpp"
#include "sync_state.hpp"

namespace tavrin {

inline constexpr std::string_view kFileNotChosenText = "file not in a chosen folder: ";
inline constexpr std::string_view kFolderNotChosenText =
    "folder not chosen with the folder chooser: ";

// The path as the system resolves it, every symbolic link, "." and ".." followed. Of a path that
// does not exist, the part that does is resolved and the rest written in normal form.
std::string resolved_path(const std::string& path);

// Whether `path` is `folder` or lies inside it, both resolved already: "Photos2" beside "Photos"
// does not.
bool lies_within(std::string_view folder, std::string_view path);

// The folders the user chose with the folder chooser. Only within them may a sync job be made or
// a file sent to the service, so that the page, whatever it runs, reaches no other file of the
// user's through the host. Kept in the sync database, which counts the folders of the jobs it
// held before there were chosen folders as chosen, and in memory for the checks (there alone when
// the database could not be opened).
class ChosenFolders {
 public:
  explicit ChosenFolders(SyncState& state);
  ChosenFolders(const ChosenFolders&) = delete;
  ChosenFolders& operator=(const ChosenFolders&) = delete;

  // Keeps a folder the chooser gave. It counts at once; a failure says only that the database
  // could not keep it for later starts.
  Result<void> choose(const std::string& folder);
  // Fails with "folder not chosen with the folder chooser: <folder>" unless the folder lies
  // within a chosen one.
  Result<void> check_folder(const std::string& folder) const;
  // The chosen folders as they resolve now.
  std::vector<std::string> resolved() const;

 private:
  SyncState& state_;
  mutable std::mutex mutex_;
  std::set<std::string> folders_;
};

// Opens a file for its upload only when it lies within one of `roots` (resolved folders): the path
// as given, and the file that was in fact opened, however links changed meanwhile. Any other file
// fails with "file not in a chosen folder: <path>" and is never read.
OpenUploadFile upload_opener_within(std::vector<std::string> roots);

}  // namespace tavrin
