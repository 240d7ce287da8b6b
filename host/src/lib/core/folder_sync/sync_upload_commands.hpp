#pragma once

#include "command_registry.hpp"
#include "sync_state.hpp"
#include "sync_uploads.hpp"

namespace tavrin {

// The page's commands for a run whose files the host sends itself, several at once:
//   start_sync_uploads {runId, token, parallel: 1-8, jobId?, files: [file], complete?}
//   add_sync_uploads {runId, files: [file], complete?}
//   next_sync_uploads {runId} -> {ended: [{index, answer | failure, recordFailure?}],
//                                 running: [index], done}
// where a file is {path, filename, albumId, modifiedAt, size} and an answer holds only the service
// answer's "files" code, status and name (parsed_answer_essentials). With a jobId each file's
// record is written as its upload ends. cancel_upload {uploadId: runId} stops a run. Each answers
// compact JSON or the failure text.
void register_sync_upload_commands(CommandRegistry& registry, SyncState& state,
                                   SyncUploadRuns& runs);

}  // namespace tavrin
