#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include "sync_state.hpp"

namespace tavrin {

// The page's commands for a run whose files the host sends itself, several at once:
//   start_sync_uploads {runId, token, parallel: 1-8, jobId?, files: [file], complete?}
//   add_sync_uploads {runId, files: [file], complete?}
//   next_sync_uploads {runId} -> {ended: [{index, answer | failure, recordFailure?}],
//                                 running: [index], done}
// where a file is {path, filename, albumId, modifiedAt, size} and an answer holds only the service
// answer's "files" code, status and name (parsed_answer_essentials). With a jobId each file's
// record is written as its upload ends. cancel_upload {uploadId: runId} stops a run. Each answers
// compact JSON or the failure text. All take the state, as every command does; only a run with a
// job uses it.
Result<std::string> start_sync_uploads(SyncState& state, std::string_view name,
                                       const nlohmann::json& args);
Result<std::string> add_sync_uploads(SyncState& state, std::string_view name,
                                     const nlohmann::json& args);
Result<std::string> next_sync_uploads(SyncState& state, std::string_view name,
                                      const nlohmann::json& args);

}  // namespace tavrin
