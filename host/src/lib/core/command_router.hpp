#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "counting_gate.hpp"
#include "result.hpp"
#include "sync_state.hpp"

namespace tavrin {

enum class RouteOutcome { unknown_command, success, failure };

// Runs one command of the page. On success the compact JSON answer is appended to `out`; on
// failure the failure text is. Unknown names leave `out` untouched. Never throws. May be called
// from several threads at once: database commands are serialized by the state lock, the file
// commands (scan_folder, read_file, cancel_upload and the sync upload runs) take no lock;
// next_sync_uploads waits for the run's next news.
RouteOutcome route_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                           std::string& out);

// Each read_file answer may hold up to four times the largest file in memory, so only this many
// run at once; further calls wait their turn.
inline constexpr std::size_t kReadsAtOnce = 2;
CountingGate& read_file_gate();

// Inside a catch block: ": " and the text of the exception being handled, or nothing when it is
// not a std::exception.
std::string current_exception_suffix();

// A database command's body: appends its JSON answer to `json` or returns its failure.
using DatabaseCommandBody = std::function<Result<void>(SyncDb& database, std::string& json)>;

// How route_command runs each database command: under the state lock, answering the lock texts
// first; anything thrown by the body marks the lock broken and is answered as a failure text.
// Public so that tests can run a body that fails abnormally.
RouteOutcome run_database_command(SyncState& state, std::string_view name,
                                  const DatabaseCommandBody& body, std::string& out) noexcept;

}  // namespace tavrin
