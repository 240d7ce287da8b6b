#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "local_file.hpp"
#include "sync_db.hpp"

namespace tavrin {

// Which scanned files a run sends: every one, those without a matching successful upload, or
// those whose latest attempt failed.
enum class FileSelection { all, changed, failed };

std::optional<FileSelection> file_selection_named(std::string_view name);

struct SyncPlan {
  std::size_t scanned = 0;
  // Files left out because a successful upload with the same path, size and time is recorded.
  std::size_t unchanged = 0;
  std::vector<LocalFile> files;
};

// A file is unchanged when its row says "synced" with the same size and modification time. A
// renamed file has a new path and so no row; a removed one is not scanned and stays recorded.
bool is_unchanged(const LocalFile& file, const SyncFileRecord& record);

SyncPlan plan_sync_files(std::vector<LocalFile> scanned, std::span<const SyncFileRecord> records,
                         FileSelection selection);

// {"scanned":n,"unchanged":n,"files":[LocalFile…]}
void append_json(std::string& out, const SyncPlan& plan);

}  // namespace tavrin
