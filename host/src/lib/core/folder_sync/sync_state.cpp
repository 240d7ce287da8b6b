/*
 * Builds the shared state around the sync database, or around none when it cannot be opened.
 */
#include "sync_state.hpp"

namespace tavrin {

std::unique_ptr<SyncState> SyncState::open(const std::filesystem::path& data_dir) {
  auto database = SyncDb::open(data_dir);
  if (!database) return std::make_unique<SyncState>(std::nullopt);
  return std::make_unique<SyncState>(std::move(database).value());
}

}  // namespace tavrin
