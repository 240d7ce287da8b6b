#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "local_file.hpp"
#include "poisonable_mutex.hpp"
#include "result.hpp"
#include "sqlite_handle.hpp"

namespace tavrin {

inline constexpr std::string_view kSyncDbFileName = "tavrin-sync.db";

struct SyncJob {
  std::int64_t id = 0;
  std::string local_path;
  std::string remote_album_id;
  std::optional<std::string> remote_folder_id;
  std::string folder_name;
  std::string status;
  std::optional<std::string> last_sync_at;
  std::string created_at;
};

struct SyncLogEntry {
  std::int64_t id = 0;
  std::int64_t sync_job_id = 0;
  std::string action;
  std::optional<std::string> filename;
  std::optional<std::string> details;
  std::string created_at;
};

// One row of sync_files: what the page's runs recorded about one file of a job.
struct SyncFileRecord {
  std::int64_t id = 0;
  std::int64_t sync_job_id = 0;
  std::string local_path;
  std::string local_filename;
  std::optional<std::string> local_modified_at;
  std::optional<std::int64_t> local_size;
  std::optional<std::string> remote_image_id;
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::string> synced_at;
};

// The outcome of one file's upload, as a run records it.
struct FileOutcome {
  std::string path;
  std::string filename;
  std::string modified_at;
  std::int64_t size = 0;
  std::string status;  // "synced" or "failed"
  std::optional<std::string> remote_image_id;
  std::optional<std::string> error_message;
  // What the file held, when the run read it to compare; absent, a row keeps none.
  std::optional<std::string> content_hash{};
};

// A file a job uploaded, by what it held.
struct UploadedContent {
  std::string path;
  std::int64_t size = 0;
  std::string modified_at;
  std::string content_hash;
  std::optional<std::string> remote_image_id;
};

void append_json(std::string& out, const SyncJob& job);
void append_json(std::string& out, const SyncLogEntry& entry);
void append_json(std::string& out, const SyncFileRecord& file);

// The current time as whole seconds since the Unix epoch in decimal, "0" before the epoch.
std::string unix_seconds_text();

// The open sync database: one connection behind a lock with a broken mark. Every operation holds
// the lock for its whole duration; failures carry SQLite's message.
class SyncDb {
 public:
  // Opens (creating when missing) "tavrin-sync.db" in `data_dir`, creates the tables and brings a
  // database of an earlier version up to this one.
  // Fails with "Failed to open database: …" or "Failed to create tables: …".
  static Result<SyncDb> open(const std::filesystem::path& data_dir);

  Result<SyncJob> add_job(std::string_view local_path, std::string_view remote_album_id,
                          std::string_view folder_name);
  // Deletes the job's file rows, log lines and the job, in that order.
  Result<void> remove_job(std::int64_t job_id);
  // Highest id first. Rows that do not convert to a record are left out.
  Result<std::vector<SyncJob>> get_jobs();
  Result<void> add_log(std::int64_t job_id, std::string_view action,
                       std::optional<std::string_view> filename,
                       std::optional<std::string_view> details);
  // Highest id first; a negative limit gives every entry.
  Result<std::vector<SyncLogEntry>> get_log(std::int64_t job_id, std::int64_t limit);
  // Also stamps last_sync_at with the current time.
  Result<void> update_job_status(std::int64_t job_id, std::string_view status);
  Result<void> upsert_file(std::int64_t job_id, std::string_view local_path,
                           std::string_view local_filename, std::string_view local_modified_at,
                           std::int64_t local_size, std::optional<std::string_view> remote_image_id,
                           std::string_view status);
  // upsert_file for each file in order, with no remote image id, inside one transaction for
  // speed. Ends at the first failure; the files before it stay written, as if each had been
  // written on its own.
  Result<void> upsert_files(std::int64_t job_id, std::span<const LocalFile> files,
                            std::string_view status);

  Result<std::optional<SyncJob>> find_job(std::int64_t job_id);
  // The job of `local_path` when it targets `remote_album_id`, else a new job for it. A folder
  // keeps one job (the UNIQUE local_path): when its job targets another album this fails with
  // "Folder <path> already has a sync job for album <id>", since that job's records say nothing
  // about this album.
  Result<SyncJob> link_job(std::string_view local_path, std::string_view remote_album_id,
                           std::string_view folder_name);
  // Writes one file's row on its own (autocommit), replacing what the row said before; a NULL
  // remote image id keeps the stored one.
  Result<void> record_file(std::int64_t job_id, const FileOutcome& outcome);
  // record_file for each outcome, in one transaction: files that end together cost one commit.
  // One result per outcome; a row that fails leaves the others written. Should the transaction
  // be lost (a rollback, a failed commit), each row is written again on its own.
  std::vector<Result<void>> record_files(std::int64_t job_id,
                                         std::span<const FileOutcome> outcomes);
  // Every file row of the job, lowest id first.
  Result<std::vector<SyncFileRecord>> get_files(std::int64_t job_id);
  // The job's uploaded files whose content is known.
  Result<std::vector<UploadedContent>> uploaded_content(std::int64_t job_id);
  // The failures of an earlier run stop counting as the latest run's: "failed" rows become
  // "pending" (their error text stays).
  Result<void> forget_failures(std::int64_t job_id);

  // Keeps a folder the user chose with the folder chooser; one kept already stays as it was.
  Result<void> add_chosen_folder(std::string_view path);
  // The chosen folders as they were chosen, in path order.
  Result<std::vector<std::string>> chosen_folders();

  // The raw connection, for tests that shape the database (triggers, odd rows).
  sqlite3* connection_for_tests() { return connection_.get(); }
  bool lock_broken() const { return lock_->broken(); }

 private:
  explicit SyncDb(ConnectionHandle connection);
  Result<void> upsert_each(std::int64_t job_id, std::span<const LocalFile> files,
                           std::string_view status);

  std::unique_ptr<PoisonableMutex> lock_;
  ConnectionHandle connection_;
  // A run writes its records in many small batches; the statement is prepared once for all of
  // them. Declared after the connection, so that it is finalized first.
  std::optional<Statement> record_statement_;
};

}  // namespace tavrin
