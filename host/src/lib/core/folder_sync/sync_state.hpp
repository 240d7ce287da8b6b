#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "poisonable_mutex.hpp"
#include "result.hpp"
#include "sync_db.hpp"

namespace tavrin {

inline constexpr std::string_view kNoDatabaseText = "Database not initialized";

// The host's shared state for commands: the sync database, if it could be opened, behind a lock
// with a broken mark. All database work goes through with_database, one command at a time.
class SyncState {
 public:
  explicit SyncState(std::optional<SyncDb> database) : database_(std::move(database)) {}

  // Opens "tavrin-sync.db" in `data_dir`; holds no database when that fails.
  static std::unique_ptr<SyncState> open(const std::filesystem::path& data_dir);

  bool has_database() const { return database_.has_value(); }
  bool lock_broken() const { return lock_.broken(); }

  // Runs `body(SyncDb&)` under the state lock and returns its Result, or the lock texts when the
  // lock is broken or there is no database. An exception leaving `body` marks the lock broken.
  template <class Body>
  auto with_database(Body&& body) -> std::invoke_result_t<Body, SyncDb&> {
    PoisonGuard guard(lock_);
    if (guard.broken()) return fail(std::string(kPoisonedLockText));
    if (!database_) return fail(std::string(kNoDatabaseText));
    return std::forward<Body>(body)(*database_);
  }

 private:
  PoisonableMutex lock_;
  std::optional<SyncDb> database_;
};

}  // namespace tavrin
