#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.hpp"
#include "sync_db.hpp"

namespace tavrin {

struct SyncResult {
  std::int64_t job_id = 0;
  std::uint64_t scanned = 0;
  std::uint64_t uploaded = 0;
  std::uint64_t skipped = 0;
  std::uint64_t errors = 0;
  std::vector<std::string> messages;
};

void append_json(std::string& out, const SyncResult& result);

// The host's own pass over one job: marks it syncing, scans its folder, records every image as a
// pending file, logs "start", "scan" and "complete" and marks it idle. Uploads nothing. A failure
// ends the pass and leaves what was written so far.
Result<SyncResult> start_sync(SyncDb& database, std::int64_t job_id);

}  // namespace tavrin
