#include "sync_state.hpp"

namespace tavrin {

std::unique_ptr<SyncState> SyncState::open(const std::filesystem::path& /*data_dir*/) {
  return std::make_unique<SyncState>();
}

}  // namespace tavrin
