/*
 * Runs one pass over a job: status and log go to the database, the folder is scanned, and the
 * files found are stored as pending. Each SyncDb call takes its own lock, so other callers can
 * interleave, and the scan itself holds none.
 */
#include "native_sync.hpp"

#include "folder_scanner.hpp"
#include "json_out.hpp"

namespace tavrin {

void append_json(std::string& out, const SyncResult& result) {
  // Named so that the closing brace waits until the messages array has been appended.
  JsonObjectWriter object(out);
  object.integer("job_id", result.job_id)
      .integer("scanned", result.scanned)
      .integer("uploaded", result.uploaded)
      .integer("skipped", result.skipped)
      .integer("errors", result.errors);
  append_json(object.raw("messages"), result.messages);
}

Result<SyncResult> start_sync(SyncDb& database, std::int64_t job_id) {
  if (auto r = database.update_job_status(job_id, "syncing"); !r)
    return std::move(r).take_failure();
  if (auto r = database.add_log(job_id, "start", std::nullopt, "Sync started"); !r) {
    return std::move(r).take_failure();
  }

  auto jobs = database.get_jobs();
  if (!jobs) return std::move(jobs).take_failure();
  // Points into `jobs`, which must stay alive while the job's path is used.
  const SyncJob* job = nullptr;
  for (const auto& candidate : jobs.value()) {
    if (candidate.id == job_id) {
      job = &candidate;
      break;
    }
  }
  // An unknown id gets this far because an UPDATE that matches no row succeeds.
  if (job == nullptr) return fail("Job not found");

  auto files = scan_local_folder(job->local_path);
  if (!files) return std::move(files).take_failure();
  const std::string count = std::to_string(files.value().size());

  if (auto r = database.add_log(job_id, "scan", std::nullopt, "Scanned " + count + " files"); !r) {
    return std::move(r).take_failure();
  }
  // A file already synced also becomes pending, but keeps its remote id.
  if (auto r = database.upsert_files(job_id, files.value(), "pending"); !r) {
    return std::move(r).take_failure();
  }
  if (auto r = database.update_job_status(job_id, "idle"); !r) return std::move(r).take_failure();
  if (auto r =
          database.add_log(job_id, "complete", std::nullopt, "Found " + count + " files to sync");
      !r) {
    return std::move(r).take_failure();
  }

  SyncResult result;
  result.job_id = job_id;
  result.scanned = files.value().size();
  result.messages.push_back("Scanned " + count + " files. Use upload API to sync.");
  return result;
}

}  // namespace tavrin
