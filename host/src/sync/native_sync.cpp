#include "native_sync.hpp"

#include "folder_scanner.hpp"
#include "json_out.hpp"
#include "text.hpp"

namespace tavrin {

void append_json(std::string& out, const SyncResult& result) {
  out += "{\"job_id\":";
  append_json_integer(out, result.job_id);
  out += ",\"scanned\":";
  append_json_integer(out, result.scanned);
  out += ",\"uploaded\":";
  append_json_integer(out, result.uploaded);
  out += ",\"skipped\":";
  append_json_integer(out, result.skipped);
  out += ",\"errors\":";
  append_json_integer(out, result.errors);
  out += ",\"messages\":[";
  for (std::size_t i = 0; i < result.messages.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_json_string(out, result.messages[i]);
  }
  out += "]}";
}

Result<SyncResult> start_sync(SyncDb& database, std::int64_t job_id) {
  if (auto r = database.update_job_status(job_id, "syncing"); !r)
    return std::move(r).take_failure();
  if (auto r = database.add_log(job_id, "start", std::nullopt, "Sync started"); !r) {
    return std::move(r).take_failure();
  }

  auto jobs = database.get_jobs();
  if (!jobs) return std::move(jobs).take_failure();
  const SyncJob* job = nullptr;
  for (const auto& candidate : jobs.value()) {
    if (candidate.id == job_id) {
      job = &candidate;
      break;
    }
  }
  if (job == nullptr) return fail("Job not found");

  auto files = scan_local_folder(job->local_path);
  if (!files) return std::move(files).take_failure();
  const std::string count = std::to_string(files.value().size());

  if (auto r = database.add_log(job_id, "scan", std::nullopt, "Scanned " + count + " files"); !r) {
    return std::move(r).take_failure();
  }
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
