/*
 * Keeps sync jobs, their files, their log and the chosen folders in one SQLite database, and
 * writes the records it reads back as JSON. Opening creates the tables, takes the outstanding
 * migrations and sets the journal mode before a SyncDb is handed out. From then on a method takes
 * the lock, refuses if an earlier holder left by an exception, then prepares, binds and steps its
 * statement; private helpers that touch the connection rely on their caller holding that lock.
 * Rows become records through converters that read columns by position, so a SELECT list and its
 * converter must change together. Batches run in one transaction and fall back to single
 * statements when that transaction is lost.
 */
#include "sync_db.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

#include "json_out.hpp"

namespace tavrin {
namespace {

// Runs at every open, and IF NOT EXISTS leaves a table that is already there as it is, so a column
// changed here does not reach an existing database; that takes a new entry in kMigrations. A new
// database starts at version 0 and takes the migrations too. Adding content_hash here as well
// would therefore make the ALTER TABLE step fail with a duplicate column.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sync_jobs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_path TEXT NOT NULL UNIQUE,
    remote_album_id TEXT NOT NULL,
    remote_folder_id TEXT,
    folder_name TEXT NOT NULL,
    status TEXT DEFAULT 'idle',
    last_sync_at TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS sync_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sync_job_id INTEGER NOT NULL,
    local_path TEXT NOT NULL,
    local_filename TEXT NOT NULL,
    local_modified_at TEXT,
    local_size INTEGER,
    remote_image_id TEXT,
    remote_title TEXT,
    status TEXT DEFAULT 'pending',
    error_message TEXT,
    synced_at TEXT,
    FOREIGN KEY (sync_job_id) REFERENCES sync_jobs(id) ON DELETE CASCADE,
    UNIQUE (sync_job_id, local_path)
);
CREATE TABLE IF NOT EXISTS sync_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sync_job_id INTEGER NOT NULL,
    action TEXT NOT NULL,
    filename TEXT,
    details TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    FOREIGN KEY (sync_job_id) REFERENCES sync_jobs(id) ON DELETE CASCADE
);
)sql";

// Each step brings a database of the version before it to the next, `PRAGMA user_version` telling
// which it is at (0 for one made before there were steps). A step runs once, in one transaction
// with the version it leads to.
constexpr std::array<std::string_view, 2> kMigrations = {
    // The folders the user chose with the folder chooser: a job may be made, and a file sent, only
    // within one of them. The folders of the jobs there already count as chosen, once.
    "CREATE TABLE IF NOT EXISTS chosen_folders (\n"
    "    path TEXT PRIMARY KEY NOT NULL,\n"
    "    chosen_at TEXT DEFAULT (datetime('now'))\n"
    ");\n"
    "INSERT OR IGNORE INTO chosen_folders (path) SELECT local_path FROM sync_jobs;",
    // What each uploaded file held (BLAKE2b-256 in hex), so that a job can leave out an image it
    // has sent already under another name.
    "ALTER TABLE sync_files ADD COLUMN content_hash TEXT;",
};

// Choosing a folder that is already listed counts as success and keeps the first chosen_at,
// because path is the primary key and the conflict is ignored.
constexpr std::string_view kAddChosenFolder =
    "INSERT OR IGNORE INTO chosen_folders (path) VALUES (?1)";
constexpr std::string_view kGetChosenFolders = "SELECT path FROM chosen_folders ORDER BY path";

// A plain insert: a local_path that already has a job breaks the UNIQUE rule and comes back as an
// error. kAddJobUnlessLinked is the variant that tolerates it.
constexpr std::string_view kAddJob =
    "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) VALUES (?1, ?2, ?3)";
constexpr std::string_view kDeleteJobFiles = "DELETE FROM sync_files WHERE sync_job_id = ?1";
constexpr std::string_view kDeleteJobLog = "DELETE FROM sync_log WHERE sync_job_id = ?1";
constexpr std::string_view kDeleteJob = "DELETE FROM sync_jobs WHERE id = ?1";
// Newest job first. job_from_row reads these eight columns by position, so this list, kFindJob and
// kFindJobByPath must stay in the same order.
constexpr std::string_view kGetJobs =
    "SELECT id, local_path, remote_album_id, remote_folder_id, folder_name, status, last_sync_at, "
    "created_at FROM sync_jobs ORDER BY id DESC";
constexpr std::string_view kAddLog =
    "INSERT INTO sync_log (sync_job_id, action, filename, details) VALUES (?1, ?2, ?3, ?4)";
// Newest entries first, so the limit cuts off the oldest. SQLite takes a negative LIMIT as no
// limit at all.
constexpr std::string_view kGetLog =
    "SELECT id, sync_job_id, action, filename, details, created_at FROM sync_log WHERE "
    "sync_job_id = ?1 ORDER BY id DESC LIMIT ?2";
// last_sync_at moves with the status, whichever status is written.
constexpr std::string_view kUpdateJobStatus =
    "UPDATE sync_jobs SET status = ?1, last_sync_at = ?2 WHERE id = ?3";
// Adds the file or, when the job already has that path, refreshes its row under the same id.
// COALESCE keeps a known remote_image_id when ?6 is NULL, and synced_at moves only when the new
// status is 'synced': a file synced at noon and scanned again as 'pending' keeps both its image id
// and the noon time. The conflict branch leaves local_filename, error_message and content_hash
// untouched, unlike kRecordFile.
constexpr std::string_view kUpsertFile =
    "INSERT INTO sync_files (sync_job_id, local_path, local_filename, local_modified_at, "
    "local_size, remote_image_id, status, synced_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, CASE WHEN ?7 = 'synced' THEN datetime('now') ELSE NULL "
    "END)\n"
    "ON CONFLICT(sync_job_id, local_path) DO UPDATE SET\n"
    "local_modified_at = ?4, local_size = ?5, remote_image_id = COALESCE(?6, remote_image_id), "
    "status = ?7,\n"
    "synced_at = CASE WHEN ?7 = 'synced' THEN datetime('now') ELSE synced_at END";

// Only a conflict on local_path is swallowed. The statement then succeeds without adding a row, so
// link_job has to read the job back to learn whose it is.
constexpr std::string_view kAddJobUnlessLinked =
    "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(local_path) DO NOTHING";
constexpr std::string_view kFindJob =
    "SELECT id, local_path, remote_album_id, remote_folder_id, folder_name, status, last_sync_at, "
    "created_at FROM sync_jobs WHERE id = ?1";
constexpr std::string_view kFindJobByPath =
    "SELECT id, local_path, remote_album_id, remote_folder_id, folder_name, status, last_sync_at, "
    "created_at FROM sync_jobs WHERE local_path = ?1";
// Records the outcome of one file. Unlike kUpsertFile it overwrites the filename, error_message
// and content_hash even with NULL, so a success after a failure clears the old error text. An
// earlier remote_image_id still survives an outcome that brings none.
constexpr std::string_view kRecordFile =
    "INSERT INTO sync_files (sync_job_id, local_path, local_filename, local_modified_at, "
    "local_size, remote_image_id, status, error_message, content_hash, synced_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, CASE WHEN ?7 = 'synced' THEN datetime('now') ELSE "
    "NULL END)\n"
    "ON CONFLICT(sync_job_id, local_path) DO UPDATE SET\n"
    "local_filename = ?3, local_modified_at = ?4, local_size = ?5, "
    "remote_image_id = COALESCE(?6, remote_image_id), status = ?7, error_message = ?8,\n"
    "content_hash = ?9,\n"
    "synced_at = CASE WHEN ?7 = 'synced' THEN datetime('now') ELSE synced_at END";
// Rows written before the content_hash column existed hold NULL there and are left out, as are
// files whose status has gone back from 'synced' to something else.
constexpr std::string_view kGetUploadedContent =
    "SELECT local_path, local_size, local_modified_at, content_hash, remote_image_id "
    "FROM sync_files WHERE sync_job_id = ?1 AND status = 'synced' AND content_hash IS NOT NULL";
// Ordered by first recording: an upsert keeps the row's id, so a file scanned again does not move.
// file_from_row depends on this column order.
constexpr std::string_view kGetFiles =
    "SELECT id, sync_job_id, local_path, local_filename, local_modified_at, local_size, "
    "remote_image_id, status, error_message, synced_at FROM sync_files WHERE sync_job_id = ?1 "
    "ORDER BY id";
// Changes the status alone; the error_message of the failed attempt stays until kRecordFile writes
// the row again.
constexpr std::string_view kForgetFailures =
    "UPDATE sync_files SET status = 'pending' WHERE sync_job_id = ?1 AND status = 'failed'";

constexpr std::string_view kUpsertPrefix = "Failed to upsert file: ";

Failure with_prefix(std::string_view prefix, const std::string& error) {
  std::string text(prefix);
  text += error;
  return fail(std::move(text));
}

// Binds all parameters in order; stops at the first failure.
template <class... Binds>
Result<void> bind_all(Binds&&... binds) {
  // Starts as success. The && fold below runs the binds from left to right and assigns each
  // outcome here, so if the third of seven fails, the fourth is not called and the third's failure
  // is what is returned.
  Result<void> result;
  (void)((result = binds(), result.ok()) && ...);
  return result;
}

// For statements whose single parameter is ?1, the job id. Matching no row is still success, so an
// unknown job id gives no error. The caller must hold the lock.
Result<void> run_with_job_id(sqlite3* connection, std::string_view sql, std::int64_t job_id) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return std::move(statement).take_failure();
  auto bound = statement.value().bind_int64(1, job_id);
  if (!bound) return bound;
  return statement.value().run();
}

// Binds without running, so that upsert_file and upsert_each share one parameter order. ?7 appears
// several times in kUpsertFile but is one parameter and is bound once.
Result<void> bind_upsert(Statement& statement, std::int64_t job_id, std::string_view local_path,
                         std::string_view local_filename, std::string_view local_modified_at,
                         std::int64_t local_size, std::optional<std::string_view> remote_image_id,
                         std::string_view status) {
  return bind_all([&] { return statement.bind_int64(1, job_id); },
                  [&] { return statement.bind_text(2, local_path); },
                  [&] { return statement.bind_text(3, local_filename); },
                  [&] { return statement.bind_text(4, local_modified_at); },
                  [&] { return statement.bind_int64(5, local_size); },
                  [&] { return statement.bind_optional_text(6, remote_image_id); },
                  [&] { return statement.bind_text(7, status); });
}

// Gives nullopt for a row that does not have the expected types, and read_rows then leaves that
// row out. SQLite can store a value of another type than the column declares, and status and
// created_at may be NULL by the schema, so the types are checked here.
std::optional<SyncJob> job_from_row(const Statement& row) {
  auto id = row.integer_column(0);
  auto local_path = row.text_column(1);
  auto remote_album_id = row.text_column(2);
  auto remote_folder_id = row.text_column(3);
  auto folder_name = row.text_column(4);
  auto status = row.text_column(5);
  auto last_sync_at = row.text_column(6);
  auto created_at = row.text_column(7);
  if (!id || !local_path || !remote_album_id || !folder_name || !status || !created_at) {
    return std::nullopt;
  }
  // text_column answers nullopt both for NULL and for a value of another type, and is_null tells
  // them apart. A NULL remote_folder_id gives a job without one, while a blob in that column
  // rejects the row.
  if ((!remote_folder_id && !row.is_null(3)) || (!last_sync_at && !row.is_null(6))) {
    return std::nullopt;
  }
  return SyncJob{*id,
                 std::move(*local_path),
                 std::move(*remote_album_id),
                 std::move(remote_folder_id),
                 std::move(*folder_name),
                 std::move(*status),
                 std::move(last_sync_at),
                 std::move(*created_at)};
}

// Same rule as job_from_row: filename and details may be NULL but not of another type, and the
// other columns must be present.
std::optional<SyncLogEntry> log_entry_from_row(const Statement& row) {
  auto id = row.integer_column(0);
  auto job_id = row.integer_column(1);
  auto action = row.text_column(2);
  auto filename = row.text_column(3);
  auto details = row.text_column(4);
  auto created_at = row.text_column(5);
  if (!id || !job_id || !action || !created_at) return std::nullopt;
  if ((!filename && !row.is_null(3)) || (!details && !row.is_null(4))) return std::nullopt;
  return SyncLogEntry{*id,
                      *job_id,
                      std::move(*action),
                      std::move(filename),
                      std::move(details),
                      std::move(*created_at)};
}

// More lenient than the other converters: a missing or oddly typed modification time becomes an
// empty text and such an image id becomes none. Path, size and hash are required, since without
// them the row cannot tell what was uploaded.
std::optional<UploadedContent> content_from_row(const Statement& row) {
  auto path = row.text_column(0);
  auto size = row.integer_column(1);
  auto hash = row.text_column(3);
  if (!path || !size || !hash) return std::nullopt;
  return UploadedContent{std::move(*path), *size, row.text_column(2).value_or(""), std::move(*hash),
                         row.text_column(4)};
}

// Column numbers follow kGetFiles. The required columns are read into locals and checked first,
// because they are dereferenced when the record is built.
std::optional<SyncFileRecord> file_from_row(const Statement& row) {
  auto id = row.integer_column(0);
  auto job_id = row.integer_column(1);
  auto local_path = row.text_column(2);
  auto local_filename = row.text_column(3);
  auto status = row.text_column(7);
  if (!id || !job_id || !local_path || !local_filename || !status) return std::nullopt;
  SyncFileRecord record{*id,
                        *job_id,
                        std::move(*local_path),
                        std::move(*local_filename),
                        row.text_column(4),
                        row.integer_column(5),
                        row.text_column(6),
                        std::move(*status),
                        row.text_column(8),
                        row.text_column(9)};
  // Checks the five nullable columns together: empty in the record but not NULL in the row means a
  // value of the wrong type. A local_size holding the text 'abc', which SQLite keeps as text in an
  // INTEGER column, makes the row unusable.
  const bool odd_optional =
      (!record.local_modified_at && !row.is_null(4)) || (!record.local_size && !row.is_null(5)) ||
      (!record.remote_image_id && !row.is_null(6)) || (!record.error_message && !row.is_null(8)) ||
      (!record.synced_at && !row.is_null(9));
  if (odd_optional) return std::nullopt;
  return record;
}

// Steps through every row, keeping those that convert. A failed step fails the whole read:
// a cut-short list must not pass for the full one.
template <class Record, class Convert>
Result<std::vector<Record>> read_rows(Statement& statement, Convert convert) {
  std::vector<Record> records;
  for (;;) {
    const int code = statement.step();
    if (code == SQLITE_DONE) return records;
    if (code != SQLITE_ROW) return fail(statement.error_text());
    if (auto record = convert(statement)) records.push_back(std::move(*record));
  }
}

Result<std::int64_t> user_version(sqlite3* connection) {
  auto statement = Statement::prepare(connection, "PRAGMA user_version");
  if (!statement) return std::move(statement).take_failure();
  if (statement.value().step() != SQLITE_ROW) return fail(statement.value().error_text());
  return statement.value().integer_column(0).value_or(0);
}

// Takes one step after another until the database is at the latest version.
Result<void> migrate(sqlite3* connection) {
  // Version N means that the first N steps are done, so the version is also the index of the next
  // step. With two steps, a new database goes from 0 through kMigrations[0] to 1, through
  // kMigrations[1] to 2, and the third look at the version ends the loop. Steps may only be
  // appended; reordering them would change what stored versions mean.
  const auto latest = static_cast<std::int64_t>(kMigrations.size());
  for (;;) {
    // Read first without the write lock: an up-to-date database, the usual case, needs none.
    auto version = user_version(connection);
    if (!version) return std::move(version).take_failure();
    // With >= a database whose version is higher than this program knows is accepted and left as
    // it is.
    if (version.value() >= latest) return {};
    // IMMEDIATE takes the write lock now, waiting for another writer as long as the busy timeout
    // set in open() allows. A plain BEGIN would put that off until the first write, after the
    // version had been read.
    auto begun = execute_batch(connection, "BEGIN IMMEDIATE");
    if (!begun) return begun;
    // Another program on the same data directory may have taken the step since: with the write
    // lock held, the version read now is the one to step from.
    version = user_version(connection);
    // Stays a success when another program has already taken the step: the empty transaction is
    // committed and the loop looks at the version again.
    Result<void> moved;
    if (!version) {
      moved = std::move(version).take_failure();
    } else if (version.value() < latest) {
      // user_version is a signed number that any program can set; a negative one is treated as 0
      // so that it cannot index outside the array.
      const auto step = static_cast<std::size_t>(std::max<std::int64_t>(version.value(), 0));
      const std::string sql = std::string(kMigrations[step]) +
                              "\nPRAGMA user_version = " + std::to_string(step + 1) + ";";
      moved = execute_batch(connection, sql.c_str());
    }
    if (moved) moved = execute_batch(connection, "COMMIT");
    // Reached by a failed version read, a failed step or a failed COMMIT. Each can leave the
    // transaction open, and the rollback below ends it; the first failure is the one reported,
    // whatever the rollback says.
    if (!moved) {
      (void)execute_batch(connection, "ROLLBACK");
      return moved;
    }
  }
}

}  // namespace

// A clock set before 1970 gives "0" rather than a negative number.
std::string unix_seconds_text() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return std::to_string(seconds < 0 ? 0 : seconds);
}

void append_json(std::string& out, const SyncJob& job) {
  // The writer is a temporary: its constructor writes the opening brace and its destructor the
  // closing one at the end of this statement, so the whole chain must stay one expression.
  JsonObjectWriter(out)
      .integer("id", job.id)
      .text("local_path", job.local_path)
      .text("remote_album_id", job.remote_album_id)
      .optional_text("remote_folder_id", job.remote_folder_id)
      .text("folder_name", job.folder_name)
      .text("status", job.status)
      .optional_text("last_sync_at", job.last_sync_at)
      .text("created_at", job.created_at);
}

void append_json(std::string& out, const SyncLogEntry& entry) {
  JsonObjectWriter(out)
      .integer("id", entry.id)
      .integer("sync_job_id", entry.sync_job_id)
      .text("action", entry.action)
      .optional_text("filename", entry.filename)
      .optional_text("details", entry.details)
      .text("created_at", entry.created_at);
}

void append_json(std::string& out, const SyncFileRecord& file) {
  // Named, because local_size needs a branch in the middle. The closing brace is written when the
  // function returns, so nothing may be appended to `out` after the last field.
  JsonObjectWriter object(out);
  object.integer("id", file.id)
      .integer("sync_job_id", file.sync_job_id)
      .text("local_path", file.local_path)
      .text("local_filename", file.local_filename)
      .optional_text("local_modified_at", file.local_modified_at);
  // The writer has no optional integer, so null is written by hand; the key is present either way.
  if (file.local_size) {
    object.integer("local_size", *file.local_size);
  } else {
    object.raw("local_size") += "null";
  }
  object.optional_text("remote_image_id", file.remote_image_id)
      .text("status", file.status)
      .optional_text("error_message", file.error_message)
      .optional_text("synced_at", file.synced_at);
}

// The mutex lives on the heap because it can be neither moved nor copied, while open() returns the
// SyncDb by value inside a Result.
SyncDb::SyncDb(ConnectionHandle connection)
    : lock_(std::make_unique<PoisonableMutex>()), connection_(std::move(connection)) {}

Result<SyncDb> SyncDb::open(const std::filesystem::path& data_dir) {
  const std::string file = (data_dir / kSyncDbFileName).string();
  sqlite3* raw = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // once; that is what lock_ is for. With URI allowed, a name that begins with "file:" is read as
  // a URI.
  const int code = sqlite3_open_v2(
      file.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the code is checked: a failed open usually still yields a handle, which has to be
  // closed.
  ConnectionHandle connection(raw);
  // The connection knows the most precise text, but there is none when SQLite could not allocate
  // it; then the text for the bare code has to do.
  if (code != SQLITE_OK) {
    return with_prefix("Failed to open database: ",
                       raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
  }
  // Errors from here on may be detailed codes beyond the basic ones, so compare step() with
  // SQLITE_ROW and SQLITE_DONE, as read_rows does, and not with a basic error code.
  sqlite3_extended_result_codes(raw, 1);
  // Waits up to 5000 ms for a lock held by another connection before giving up as busy. Set before
  // the schema and the migrations, which may already meet such a lock.
  sqlite3_busy_timeout(raw, 5000);
  // The tables come before the migrations: the first step reads sync_jobs and the second alters
  // sync_files.
  auto created = execute_batch(raw, kSchema);
  if (created) created = migrate(raw);
  if (!created) return with_prefix("Failed to create tables: ", created.error());
  // A run commits one row per uploaded file. With a rollback journal each commit waits for
  // several syncs of the disk (about 20 ms here), which made four parallel uploads slower than
  // one; a write-ahead log with NORMAL syncing commits without waiting and still keeps every
  // commit when the process is killed (only a power cut can lose the latest ones). Where the
  // file system cannot hold a write-ahead log the database stays as it was.
  (void)execute_batch(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  return SyncDb(std::move(connection));
}

Result<SyncJob> SyncDb::add_job(std::string_view local_path, std::string_view remote_album_id,
                                std::string_view folder_name) {
  // Declared before the statement, so that it is destroyed after it: the statement is finalized
  // while the lock is still held. The same order matters in the methods below.
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  // Wrapped in a lambda so that a failed prepare, bind or run leaves by one path and gets the same
  // prefix.
  auto inserted = [&]() -> Result<void> {
    auto statement = Statement::prepare(connection_.get(), kAddJob);
    if (!statement) return std::move(statement).take_failure();
    auto& s = statement.value();
    auto bound = bind_all([&] { return s.bind_text(1, local_path); },
                          [&] { return s.bind_text(2, remote_album_id); },
                          [&] { return s.bind_text(3, folder_name); });
    if (!bound) return bound;
    return s.run();
  }();
  if (!inserted) return with_prefix("Failed to add sync job: ", inserted.error());
  // The row id is the connection's latest insert, which is this one because the lock is still
  // held. "idle" and the empty fields repeat what the schema puts in columns that kAddJob does not
  // name.
  return SyncJob{sqlite3_last_insert_rowid(connection_.get()),
                 std::string(local_path),
                 std::string(remote_album_id),
                 std::nullopt,
                 std::string(folder_name),
                 "idle",
                 std::nullopt,
                 unix_seconds_text()};
}

Result<void> SyncDb::remove_job(std::int64_t job_id) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  // The job's files and log are deleted explicitly because ON DELETE CASCADE works only with
  // foreign keys turned on, which open() leaves to SQLite's default. The statements commit one by
  // one, with the job last: after a failure in between the job is still listed and the removal can
  // be repeated.
  for (const auto sql : {kDeleteJobFiles, kDeleteJobLog, kDeleteJob}) {
    auto deleted = run_with_job_id(connection_.get(), sql, job_id);
    if (!deleted) return deleted;
  }
  return {};
}

Result<std::vector<SyncJob>> SyncDb::get_jobs() {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kGetJobs);
  if (!statement) return std::move(statement).take_failure();
  return read_rows<SyncJob>(statement.value(), job_from_row);
}

Result<void> SyncDb::add_log(std::int64_t job_id, std::string_view action,
                             std::optional<std::string_view> filename,
                             std::optional<std::string_view> details) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kAddLog);
  if (!statement) return std::move(statement).take_failure();
  auto& s = statement.value();
  auto bound =
      bind_all([&] { return s.bind_int64(1, job_id); }, [&] { return s.bind_text(2, action); },
               [&] { return s.bind_optional_text(3, filename); },
               [&] { return s.bind_optional_text(4, details); });
  if (!bound) return bound;
  return s.run();
}

Result<std::vector<SyncLogEntry>> SyncDb::get_log(std::int64_t job_id, std::int64_t limit) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kGetLog);
  if (!statement) return std::move(statement).take_failure();
  auto& s = statement.value();
  auto bound =
      bind_all([&] { return s.bind_int64(1, job_id); }, [&] { return s.bind_int64(2, limit); });
  if (!bound) return std::move(bound).take_failure();
  return read_rows<SyncLogEntry>(s, log_entry_from_row);
}

Result<void> SyncDb::update_job_status(std::int64_t job_id, std::string_view status) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kUpdateJobStatus);
  if (!statement) return std::move(statement).take_failure();
  auto& s = statement.value();
  // Named so that the text outlives both the bind and the run; the string_view handed to bind_text
  // does not own it.
  const std::string now = unix_seconds_text();
  auto bound = bind_all([&] { return s.bind_text(1, status); }, [&] { return s.bind_text(2, now); },
                        [&] { return s.bind_int64(3, job_id); });
  if (!bound) return bound;
  return s.run();
}

Result<void> SyncDb::upsert_file(std::int64_t job_id, std::string_view local_path,
                                 std::string_view local_filename,
                                 std::string_view local_modified_at, std::int64_t local_size,
                                 std::optional<std::string_view> remote_image_id,
                                 std::string_view status) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kUpsertFile);
  if (!statement) return with_prefix(kUpsertPrefix, statement.error());
  auto& s = statement.value();
  auto written = bind_upsert(s, job_id, local_path, local_filename, local_modified_at, local_size,
                             remote_image_id, status);
  if (written) written = s.run();
  if (!written) return with_prefix(kUpsertPrefix, written.error());
  return {};
}

// Takes no lock itself, since upsert_files already holds it and a second lock of the same
// std::mutex by one thread would hang. Stops at the first failure, leaving later files unwritten.
Result<void> SyncDb::upsert_each(std::int64_t job_id, std::span<const LocalFile> files,
                                 std::string_view status) {
  auto statement = Statement::prepare(connection_.get(), kUpsertFile);
  if (!statement) return with_prefix(kUpsertPrefix, statement.error());
  auto& s = statement.value();
  for (const auto& file : files) {
    // A statement that has been stepped cannot be bound again until it is reset; on the first
    // round this changes nothing.
    s.reset();
    // No image id is passed, so kUpsertFile keeps the one a file may already have from an earlier
    // upload.
    auto written = bind_upsert(s, job_id, file.path, file.filename, file.modified_at, file.size,
                               std::nullopt, status);
    if (written) written = s.run();
    if (!written) return with_prefix(kUpsertPrefix, written.error());
  }
  return {};
}

Result<void> SyncDb::upsert_files(std::int64_t job_id, std::span<const LocalFile> files,
                                  std::string_view status) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  if (files.empty()) return {};
  sqlite3* connection = connection_.get();
  // One transaction for the batch, so the files share a single commit instead of waiting for one
  // each.
  if (execute_batch(connection, "BEGIN IMMEDIATE")) {
    auto result = upsert_each(job_id, files, status);
    // A failed statement normally undoes only itself, and committing keeps the files before it.
    if (sqlite3_get_autocommit(connection) == 0) {
      // `result` may itself be a failure. If the second of three files breaks a constraint, the
      // first is committed, the third was not tried, and the caller gets the second's error.
      if (execute_batch(connection, "COMMIT")) return result;
      (void)execute_batch(connection, "ROLLBACK");
    }
  }
  // The transaction could not be used or was lost: write the files one statement at a time.
  return upsert_each(job_id, files, status);
}

namespace {

// Three answers: a failure, an empty optional for no job, or the job. Both queries look up a
// unique column, so there is at most one row. A row that job_from_row rejects also counts as no
// job. The caller must hold the lock.
Result<std::optional<SyncJob>> find_one_job(sqlite3* connection, std::string_view sql,
                                            const std::function<Result<void>(Statement&)>& bind) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return std::move(statement).take_failure();
  auto bound = bind(statement.value());
  if (!bound) return std::move(bound).take_failure();
  auto rows = read_rows<SyncJob>(statement.value(), job_from_row);
  if (!rows) return std::move(rows).take_failure();
  if (rows.value().empty()) return std::optional<SyncJob>();
  return std::optional<SyncJob>(std::move(rows.value().front()));
}

}  // namespace

Result<std::optional<SyncJob>> SyncDb::find_job(std::int64_t job_id) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  return find_one_job(connection_.get(), kFindJob,
                      [&](Statement& s) { return s.bind_int64(1, job_id); });
}

// Returns the folder's job, making it if there is none. A repeated call with the same folder and
// album gives the same job; a folder that is linked to another album is an error.
Result<SyncJob> SyncDb::link_job(std::string_view local_path, std::string_view remote_album_id,
                                 std::string_view folder_name) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  const auto find_by_path = [&] {
    return find_one_job(connection_.get(), kFindJobByPath,
                        [&](Statement& s) { return s.bind_text(1, local_path); });
  };
  auto existing = find_by_path();
  if (!existing) return std::move(existing).take_failure();
  if (!existing.value()) {
    // Another program on the same data directory may add the folder's job between the look-up
    // and this insert; its job is then the folder's job, as if it had been there all along.
    auto statement = Statement::prepare(connection_.get(), kAddJobUnlessLinked);
    if (!statement) return with_prefix("Failed to add sync job: ", statement.error());
    auto& s = statement.value();
    auto inserted = bind_all([&] { return s.bind_text(1, local_path); },
                             [&] { return s.bind_text(2, remote_album_id); },
                             [&] { return s.bind_text(3, folder_name); });
    if (inserted) inserted = s.run();
    if (!inserted) return with_prefix("Failed to add sync job: ", inserted.error());
    existing = find_by_path();
    if (!existing) return std::move(existing).take_failure();
    // Beyond a job deleted in the meantime, this catches a row that exists but does not convert:
    // the first look-up finds nothing, the insert does nothing because the path is taken, and the
    // second look-up finds nothing again.
    if (!existing.value()) {
      return fail("Failed to add sync job: the new job could not be read back");
    }
  }
  auto& job = *existing.value();
  // Only the album decides. A job with a different folder_name is returned with the name it was
  // stored under.
  if (job.remote_album_id == remote_album_id) return std::move(job);
  return fail("Folder " + std::string(local_path) + " already has a sync job for album " +
              job.remote_album_id);
}

namespace {

// Resets first, so the statement can be reused whatever its last run ended in, a failed bind or
// step included. The caller must hold the lock.
Result<void> record_one(Statement& s, std::int64_t job_id, const FileOutcome& outcome) {
  s.reset();
  auto written = bind_all([&] { return s.bind_int64(1, job_id); },
                          [&] { return s.bind_text(2, outcome.path); },
                          [&] { return s.bind_text(3, outcome.filename); },
                          [&] { return s.bind_text(4, outcome.modified_at); },
                          [&] { return s.bind_int64(5, outcome.size); },
                          [&] { return s.bind_optional_text(6, outcome.remote_image_id); },
                          [&] { return s.bind_text(7, outcome.status); },
                          [&] { return s.bind_optional_text(8, outcome.error_message); },
                          [&] { return s.bind_optional_text(9, outcome.content_hash); });
  if (written) written = s.run();
  if (!written) return with_prefix(kUpsertPrefix, written.error());
  return {};
}

}  // namespace

Result<void> SyncDb::record_file(std::int64_t job_id, const FileOutcome& outcome) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kRecordFile);
  if (!statement) return with_prefix(kUpsertPrefix, statement.error());
  return record_one(statement.value(), job_id, outcome);
}

// Returns one result per outcome in the same order, also when the lock is broken or the statement
// cannot be prepared, so a caller can match them by index.
std::vector<Result<void>> SyncDb::record_files(std::int64_t job_id,
                                               std::span<const FileOutcome> outcomes) {
  std::vector<Result<void>> results;
  results.reserve(outcomes.size());
  PoisonGuard guard(*lock_);
  if (guard.broken()) {
    results.assign(outcomes.size(), fail(std::string(kPoisonedLockText)));
    return results;
  }
  sqlite3* connection = connection_.get();
  // Prepared at the first batch and kept for later ones. When preparing fails the member stays
  // empty, and the next batch tries again.
  if (!record_statement_) {
    auto prepared = Statement::prepare(connection, kRecordFile);
    if (!prepared) {
      results.assign(outcomes.size(), with_prefix(kUpsertPrefix, prepared.error()));
      return results;
    }
    record_statement_.emplace(std::move(prepared).value());
  }
  Statement& statement = *record_statement_;
  const auto write_each = [&] {
    // write_each may run a second time after a lost transaction. Without this the results would be
    // twice as long as the outcomes, with the first half telling of rows that were rolled back.
    results.clear();
    for (const auto& outcome : outcomes) {
      // Goes on after a failure, unlike upsert_each: if the second of three outcomes fails, the
      // list reads success, failure, success.
      results.push_back(record_one(statement, job_id, outcome));
    }
    // Done with, so that it holds no read of the database between batches.
    statement.reset();
  };
  if (execute_batch(connection, "BEGIN IMMEDIATE")) {
    write_each();
    // Zero means the transaction is still open. Some errors, such as a full disk, can make SQLite
    // roll back the whole transaction by itself; the rows before the error are then gone, and the
    // batch is written again below.
    if (sqlite3_get_autocommit(connection) == 0) {
      // The results are returned only once the commit has gone through; before that a success in
      // the list could still be undone.
      if (execute_batch(connection, "COMMIT")) return results;
      (void)execute_batch(connection, "ROLLBACK");
    }
  }
  // The transaction could not be used or was lost: each row on its own, as record_file writes it.
  write_each();
  return results;
}

Result<void> SyncDb::add_chosen_folder(std::string_view path) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kAddChosenFolder);
  if (!statement) return std::move(statement).take_failure();
  auto bound = statement.value().bind_text(1, path);
  if (!bound) return bound;
  return statement.value().run();
}

Result<std::vector<std::string>> SyncDb::chosen_folders() {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kGetChosenFolders);
  if (!statement) return std::move(statement).take_failure();
  // The converter gives an optional<string>, so a path stored as something other than text is left
  // out like any other row that does not convert.
  return read_rows<std::string>(statement.value(),
                                [](const Statement& row) { return row.text_column(0); });
}

Result<std::vector<SyncFileRecord>> SyncDb::get_files(std::int64_t job_id) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kGetFiles);
  if (!statement) return std::move(statement).take_failure();
  auto bound = statement.value().bind_int64(1, job_id);
  if (!bound) return std::move(bound).take_failure();
  return read_rows<SyncFileRecord>(statement.value(), file_from_row);
}

Result<void> SyncDb::forget_failures(std::int64_t job_id) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  // The files return to 'pending' under their old ids; a job without failed files is a success
  // that changes nothing.
  return run_with_job_id(connection_.get(), kForgetFailures, job_id);
}

Result<std::vector<UploadedContent>> SyncDb::uploaded_content(std::int64_t job_id) {
  PoisonGuard guard(*lock_);
  if (guard.broken()) return fail(std::string(kPoisonedLockText));
  auto statement = Statement::prepare(connection_.get(), kGetUploadedContent);
  if (!statement) return std::move(statement).take_failure();
  auto bound = statement.value().bind_int64(1, job_id);
  if (!bound) return std::move(bound).take_failure();
  return read_rows<UploadedContent>(statement.value(), content_from_row);
}

}  // namespace tavrin
