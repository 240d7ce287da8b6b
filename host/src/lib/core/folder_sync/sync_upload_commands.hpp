#pragma once

#include "chosen_folders.hpp"
#include "command_registry.hpp"
#include "sync_state.hpp"
#include "sync_uploads.hpp"

namespace tavrin {

// The page's commands for a run whose files the host sends itself, several at once:
//   start_sync_uploads {runId, token, parallel: 1-8, jobId?, stripMetadata?, skipDuplicates?,
//                       files: [file], complete?}
//   add_sync_uploads {runId, files: [file], complete?}
//   next_sync_uploads {runId} -> {ended: [end], running: [index], done}
// where a file is {path, filename, albumId, modifiedAt, size} and an end tells how the file of that
// index ended, judged by the host (UploadVerdict), in one of these forms:
//   {index, outcome: "uploaded", image: <the service's name of the image, or null>}
//   {index, outcome: "refused" | "failed" | "unreadable", reason: <the text the log shows>}
//   {index, outcome: "cancelled"}
//   {index, outcome: "duplicate", image: <the copy sent before, or null>}: with skipDuplicates, the
//     job sent the same content before (under any name), so the file was not sent
// each with recordFailure: <text> when its record could not be written, and notice: <text> when
// its location and camera data were to go but could not be removed. With stripMetadata, JPEG, PNG
// and WebP files go without that data (the files themselves are only read). With a jobId each
// file's record is written as its upload ends. Only files within the folders chosen when the run
// starts are read and sent; any other ends unreadable with "file not in a chosen folder: <path>".
// cancel_upload {uploadId: runId} stops a run. Each answers compact JSON or the failure text.
void register_sync_upload_commands(CommandRegistry& registry, SyncState& state,
                                   SyncUploadRuns& runs, const ChosenFolders& chosen);

// next_sync_uploads' answer for the news.
std::string sync_upload_news_json(const SyncUploadNews& news);

}  // namespace tavrin
