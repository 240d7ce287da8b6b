#pragma once

#include <filesystem>
#include <memory>

namespace tavrin {

// The host's shared state for commands: the sync database slot behind a lock with a broken mark.
// (Placeholder until the sync database lands: it never holds a database.)
class SyncState {
 public:
  static std::unique_ptr<SyncState> open(const std::filesystem::path& data_dir);
};

}  // namespace tavrin
