/*
 * Runs SyncDb against real SQLite files in temporary directories and checks both what its methods
 * answer and which rows they leave behind. The opening tests start from an empty directory, from
 * an SQL fixture of an earlier schema, or from a path or file that cannot serve as a database. The
 * job, log, file and failure tests each work on a fresh OpenDb. States that the ordinary methods
 * do not produce are set up with raw SQL, through connection_for_tests or a second connection to
 * tavrin-sync.db. Rows are compared as text, one string per row with columns joined by '|' and
 * NULL spelled out, so column order and ORDER BY matter.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "json_out.hpp"
#include "sync_db.hpp"
#include "sync_test_support.hpp"

namespace tavrin {
namespace {

// Timestamps come in two text forms, and regex_match must cover the whole string, so this pattern
// and the next exclude each other: "1700000000" fits only this one, "2024-01-02 03:04:05" only the
// other.
const std::regex kSeconds("[0-9]+");
const std::regex kSqliteDateTime("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");

TEST(SyncDbOpen, CreatesTheFileWithThreeTablesAndKeepsRowsOnReopen) {
  TempDir dir;
  {
    // The block ends this first connection, so the open further down has to find the row in the
    // file itself.
    auto db = OpenDb::open_in(dir);
    ASSERT_TRUE(db.add_job("/pics", "album1", "Pics"));
    // The name filter leaves chosen_folders out of this list; the three names are not the whole
    // schema.
    EXPECT_EQ(query_rows(db.connection_for_tests(),
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                         "'sync_%' ORDER BY name"),
              (std::vector<std::string>{"sync_files", "sync_jobs", "sync_log"}));
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tavrin-sync.db"));
  auto db = OpenDb::open_in(dir);
  auto jobs = db.get_jobs();
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs.value().size(), 1u);
  EXPECT_EQ(jobs.value()[0].local_path, "/pics");
}

// The database of the version before folders were chosen, made by that version: its jobs' folders
// count as chosen once, when this version first opens it, and never again.
TEST(SyncDbOpen, AnEarlierDatabaseCountsItsJobsFoldersAsChosenOnce) {
  TempDir dir;
  {
    sqlite3* raw = nullptr;
    // A plain SQLite connection builds the old database, because SyncDb::open would bring the file
    // up to date before the fixture could be loaded.
    ASSERT_EQ(sqlite3_open((dir.path() / "tavrin-sync.db").c_str(), &raw), SQLITE_OK);
    execute(raw, fixture_text("sync-db-before-chosen-folders.sql"));
    // 0 is what SQLite reports when user_version was never set, so a database at 0 has every
    // schema step still ahead of it and must end at 2.
    EXPECT_EQ(query_rows(raw, "PRAGMA user_version"), std::vector<std::string>{"0"});
    sqlite3_close(raw);
  }
  {
    auto db = OpenDb::open_in(dir);
    EXPECT_EQ(db.chosen_folders().value(),
              (std::vector<std::string>{"/home/u/Camera roll", "/home/u/Photos"}));
    EXPECT_EQ(query_rows(db.connection_for_tests(), "PRAGMA user_version"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(db.get_jobs().value().size(), 2U) << "the jobs stay as they were";
    EXPECT_EQ(query_rows(db.connection_for_tests(),
                         "SELECT local_path, remote_image_id, status FROM sync_files"),
              std::vector<std::string>{"/home/u/Photos/a.jpg|img1|synced"});
    // A job written past the chooser, as an older copy of the program still could.
    execute(db.connection_for_tests(),
            "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) "
            "VALUES ('/etc', 'x', 'x')");
    // One folder is added by the proper call and /etc only as a job, so the reopen below can tell
    // the two apart: the first must be listed, the second must not.
    ASSERT_TRUE(db.add_chosen_folder("/home/u/Scans"));
  }
  // The file is at version 2 by now. If opening repeated the step that copies job folders, /etc
  // would turn up among the chosen ones.
  auto db = OpenDb::open_in(dir);
  EXPECT_EQ(db.chosen_folders().value(),
            (std::vector<std::string>{"/home/u/Camera roll", "/home/u/Photos", "/home/u/Scans"}))
      << "later jobs are not taken as chosen; chosen folders are kept";
}

// A database made by the version before content hashes: its records stay, none with a hash,
// and from now on a record keeps the hash its run gives it.
TEST(SyncDbOpen, ADatabaseOfTheVersionBeforeHashesGainsTheColumnAndKeepsItsRecords) {
  TempDir dir;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tavrin-sync.db").c_str(), &raw), SQLITE_OK);
    execute(raw, fixture_text("sync-db-version-1.sql"));
    // Starting at 1 leaves only the step to 2, the one that adds content_hash.
    EXPECT_EQ(query_rows(raw, "PRAGMA user_version"), std::vector<std::string>{"1"});
    sqlite3_close(raw);
  }
  auto db = OpenDb::open_in(dir);
  EXPECT_EQ(query_rows(db.connection_for_tests(), "PRAGMA user_version"),
            std::vector<std::string>{"2"});
  // The last column is 1 where the hash is NULL, so "img1|synced|1" reads as uploaded, without a
  // hash.
  EXPECT_EQ(query_rows(db.connection_for_tests(),
                       "SELECT local_path, remote_image_id, status, content_hash IS NULL "
                       "FROM sync_files ORDER BY id"),
            (std::vector<std::string>{"/home/u/Photos/a.jpg|img1|synced|1",
                                      "/home/u/Photos/b.jpg|NULL|failed|1"}));
  EXPECT_EQ(db.chosen_folders().value(),
            (std::vector<std::string>{"/home/u/Camera roll", "/home/u/Photos"}));
  // a.jpg is recorded as synced but has no hash, and uploaded_content leaves such a record out.
  ASSERT_TRUE(db.uploaded_content(1).value().empty());

  // b.jpg already has a failed record without a remote id; this outcome reports that it has since
  // been uploaded as img2.
  FileOutcome uploaded{"/home/u/Photos/b.jpg", "b.jpg", "1700000100", 5, "synced", "img2", {}};
  uploaded.content_hash = "ab12";
  ASSERT_TRUE(db.record_file(1, uploaded));
  FileOutcome failed{"/home/u/Photos/c.jpg", "c.jpg", "1700000200", 6, "failed", {}, "No room"};
  // The failed file gets a hash as well, so it can only be left out below because of its status.
  failed.content_hash = "cd34";
  ASSERT_TRUE(db.record_file(1, failed));
  const auto content = db.uploaded_content(1);
  ASSERT_TRUE(content) << content.error();
  ASSERT_EQ(content.value().size(), 1U) << "only uploaded files count";
  EXPECT_EQ(content.value()[0].path, "/home/u/Photos/b.jpg");
  EXPECT_EQ(content.value()[0].size, 5);
  EXPECT_EQ(content.value()[0].modified_at, "1700000100");
  EXPECT_EQ(content.value()[0].content_hash, "ab12");
  EXPECT_EQ(content.value()[0].remote_image_id, "img2");
  EXPECT_TRUE(db.uploaded_content(2).value().empty()) << "another job's files are its own";
}

// Choosing a folder that is already chosen succeeds and leaves a single entry, so callers need not
// check first.
TEST(SyncDbOpen, ANewDatabaseHasNoChosenFolder) {
  OpenDb o;
  EXPECT_TRUE(o.db.chosen_folders().value().empty());
  ASSERT_TRUE(o.db.add_chosen_folder("/home/u/Photos"));
  ASSERT_TRUE(o.db.add_chosen_folder("/home/u/Photos"));
  EXPECT_EQ(o.db.chosen_folders().value(), std::vector<std::string>{"/home/u/Photos"});
}

TEST(SyncDbOpen, FailureTexts) {
  TempDir dir;
  dir.write("afile", "x");
  // afile is a regular file, so nothing can exist beneath it and the failure comes from opening
  // the database.
  auto under_file = SyncDb::open(dir.path() / "afile" / "sub");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), "Failed to open database: unable to open database file");

  TempDir garbage;
  // SQLite does not read a file's header until the first statement needs it. Opening 4096 bytes of
  // 'g' therefore succeeds, and the error appears while the tables are created, hence the
  // different prefix.
  garbage.write("tavrin-sync.db", std::string(4096, 'g'));
  auto not_sqlite = SyncDb::open(garbage.path());
  ASSERT_FALSE(not_sqlite);
  EXPECT_EQ(not_sqlite.error(), "Failed to create tables: file is not a database");
}

TEST(SyncDbJobs, AddJobAnswersTheRecordBuiltInMemory) {
  OpenDb o;
  // The quote in the album id checks escaping: alb"1 must appear in the JSON as alb\"1.
  auto job = o.db.add_job("/home/u/Pics", "alb\"1", "My Pics");
  ASSERT_TRUE(job) << job.error();
  EXPECT_EQ(job.value().id, 1);
  EXPECT_EQ(job.value().status, "idle");
  EXPECT_FALSE(job.value().remote_folder_id);
  EXPECT_FALSE(job.value().last_sync_at);
  EXPECT_TRUE(std::regex_match(job.value().created_at, kSeconds)) << job.value().created_at;

  std::string json;
  append_json(json, job.value());
  EXPECT_EQ(json,
            "{\"id\":1,\"local_path\":\"/home/u/Pics\",\"remote_album_id\":\"alb\\\"1\","
            "\"remote_folder_id\":null,\"folder_name\":\"My Pics\",\"status\":\"idle\","
            "\"last_sync_at\":null,\"created_at\":\"" +
                job.value().created_at + "\"}");

  // Read back from the table, created_at is a date and time, while add_job answered plain digits
  // for the same job. Code that compares or parses the field has to expect both forms.
  auto jobs = o.db.get_jobs();
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs.value().size(), 1u);
  EXPECT_TRUE(std::regex_match(jobs.value()[0].created_at, kSqliteDateTime))
      << jobs.value()[0].created_at;
}

// The constraint covers local_path alone, so naming a different album does not make a second job
// for the folder possible.
TEST(SyncDbJobs, SecondJobForTheSameFolderFails) {
  OpenDb o;
  ASSERT_TRUE(o.db.add_job("/pics", "a", "A"));
  auto again = o.db.add_job("/pics", "b", "B");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            "Failed to add sync job: UNIQUE constraint failed: sync_jobs.local_path");
}

// The three jobs can all be created within the same second, so the id has to settle the order, not
// the time.
TEST(SyncDbJobs, ListsHighestIdFirstAndEmptyTableGivesEmptyList) {
  OpenDb o;
  auto empty = o.db.get_jobs();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty.value().empty());
  for (const char* path : {"/a", "/b", "/c"}) ASSERT_TRUE(o.db.add_job(path, "al", "n"));
  auto jobs = o.db.get_jobs();
  ASSERT_TRUE(jobs);
  std::vector<std::int64_t> ids;
  for (const auto& j : jobs.value()) ids.push_back(j.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 1}));
}

// A row that cannot be turned into a job is skipped and the call still succeeds, so one damaged
// row does not hide the others. Of the six rows inserted here, two come back.
TEST(SyncDbJobs, RowsThatDoNotConvertAreLeftOut) {
  OpenDb o;
  auto* c = o.db.connection_for_tests();
  execute(
      c,
      "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) VALUES ('/ok1', 'a', 'n')");
  // Naming the column and giving NULL bypasses its default, which would otherwise fill in a usable
  // status.
  execute(c,
          "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name, status) VALUES "
          "('/nullstatus', 'a', 'n', NULL)");
  execute(c,
          "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name, created_at) VALUES "
          "('/nullcreated', 'a', 'n', NULL)");
  // SQLite stores a blob in a text column without converting it, so this album id has the wrong
  // type when read.
  execute(c,
          "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) VALUES ('/blob', "
          "x'FF00', 'n')");
  // The value has the text type, but its bytes are '/' followed by FF, which never occurs in valid
  // UTF-8. It fails on content where the row before fails on type.
  execute(c,
          "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) VALUES (CAST(x'2FFF' "
          "AS TEXT), 'a', 'n')");
  // This row also fills both optional columns, to show that they are read when present.
  execute(c,
          "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name, remote_folder_id, "
          "last_sync_at) VALUES ('/ok2', 'a', 'n', 'f9', '17')");
  auto jobs = o.db.get_jobs();
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs.value().size(), 2u);
  EXPECT_EQ(jobs.value()[0].local_path, "/ok2");
  EXPECT_EQ(jobs.value()[0].remote_folder_id, "f9");
  EXPECT_EQ(jobs.value()[0].last_sync_at, "17");
  EXPECT_EQ(jobs.value()[1].local_path, "/ok1");
}

TEST(SyncDbJobs, RemoveJobTakesItsRowsAlongAndLeavesOthers) {
  OpenDb o;
  ASSERT_TRUE(o.db.add_job("/a", "al", "A"));
  ASSERT_TRUE(o.db.add_job("/b", "al", "B"));
  // Both jobs get a log line and a file with the same path, so a delete that matched on anything
  // but the job id would show up in job 2's rows.
  for (std::int64_t id : {1, 2}) {
    ASSERT_TRUE(o.db.add_log(id, "start", std::nullopt, "Sync started"));
    ASSERT_TRUE(o.db.upsert_file(id, "/x.jpg", "x.jpg", "1", 3, std::nullopt, "pending"));
  }
  ASSERT_TRUE(o.db.remove_job(1));
  EXPECT_EQ(o.rows("SELECT id FROM sync_jobs"), std::vector<std::string>{"2"});
  EXPECT_EQ(o.rows("SELECT sync_job_id FROM sync_log"), std::vector<std::string>{"2"});
  EXPECT_EQ(o.rows("SELECT sync_job_id FROM sync_files"), std::vector<std::string>{"2"});

  ASSERT_TRUE(o.db.remove_job(99));  // no such job: nothing changes
  EXPECT_EQ(o.rows("SELECT count(*) FROM sync_jobs"), std::vector<std::string>{"1"});

  // Ids are never reused.
  auto next = o.db.add_job("/c", "al", "C");
  ASSERT_TRUE(next);
  EXPECT_EQ(next.value().id, 3);
}

TEST(SyncDbJobs, UpdateStatusStampsTheTimeEvenForAMissingJob) {
  OpenDb o;
  ASSERT_TRUE(o.db.add_job("/a", "al", "A"));
  ASSERT_TRUE(o.db.update_job_status(1, "syncing"));
  // No job 42 exists. The update matches no row, and that counts as success, so a caller cannot
  // use the result to learn whether a job exists.
  ASSERT_TRUE(o.db.update_job_status(42, "idle"));
  auto jobs = o.db.get_jobs();
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs.value()[0].status, "syncing");
  // The time is stamped on the change to "syncing" too, so a value here does not mean that a run
  // has finished.
  ASSERT_TRUE(jobs.value()[0].last_sync_at);
  EXPECT_TRUE(std::regex_match(*jobs.value()[0].last_sync_at, kSeconds));
}

TEST(SyncDbLog, LimitsAndOrder) {
  OpenDb o;
  for (int i = 1; i <= 5; ++i) {
    // No job 7 was ever added: log lines are accepted for an id without a job.
    ASSERT_TRUE(o.db.add_log(7, "scan", std::nullopt, "line " + std::to_string(i)));
  }
  // Log ids run across all jobs, so after the five lines above this one gets id 6, as the JSON
  // below expects.
  ASSERT_TRUE(o.db.add_log(8, "start", "f.jpg", std::nullopt));
  struct Case {
    std::int64_t limit;
    std::vector<std::string> details;
  };
  const std::vector<Case> cases = {
      {2, {"line 5", "line 4"}},
      {0, {}},
      {-1, {"line 5", "line 4", "line 3", "line 2", "line 1"}},
      {50, {"line 5", "line 4", "line 3", "line 2", "line 1"}},
  };
  for (const auto& c : cases) {
    auto log = o.db.get_log(7, c.limit);
    ASSERT_TRUE(log) << log.error();
    std::vector<std::string> details;
    for (const auto& e : log.value()) details.push_back(e.details.value_or("?"));
    EXPECT_EQ(details, c.details) << "limit " << c.limit;
  }

  auto other = o.db.get_log(8, 50);
  ASSERT_TRUE(other);
  ASSERT_EQ(other.value().size(), 1u);
  std::string json;
  append_json(json, other.value()[0]);
  EXPECT_EQ(json,
            "{\"id\":6,\"sync_job_id\":8,\"action\":\"start\",\"filename\":\"f.jpg\","
            "\"details\":null,\"created_at\":\"" +
                other.value()[0].created_at + "\"}");
  EXPECT_TRUE(std::regex_match(other.value()[0].created_at, kSqliteDateTime));
}

TEST(SyncDbFiles, UpsertUpdatesInPlaceAndKeepsTheRemoteId) {
  OpenDb o;
  ASSERT_TRUE(o.db.upsert_file(1, "/p/a.jpg", "a.jpg", "100", 10, "img1", "pending"));
  // Job and path match the row above, so it is updated in place. The new size, time and status are
  // taken, the filename stays a.jpg, and the missing remote id does not erase img1.
  ASSERT_TRUE(o.db.upsert_file(1, "/p/a.jpg", "renamed.jpg", "200", 20, std::nullopt, "synced"));
  EXPECT_EQ(o.rows("SELECT local_filename, local_modified_at, local_size, remote_image_id, status, "
                   "synced_at IS NOT NULL FROM sync_files"),
            std::vector<std::string>{"a.jpg|200|20|img1|synced|1"});
  // A remote id that is given does replace the old one. Going back to pending keeps synced_at, so
  // that column alone does not say the file is currently in step.
  ASSERT_TRUE(o.db.upsert_file(1, "/p/a.jpg", "a.jpg", "300", 30, "img2", "pending"));
  EXPECT_EQ(
      o.rows("SELECT local_size, remote_image_id, status, synced_at IS NOT NULL FROM sync_files"),
      std::vector<std::string>{"30|img2|pending|1"});
  // The same path under another job is another row.
  ASSERT_TRUE(o.db.upsert_file(2, "/p/a.jpg", "a.jpg", "", 1, std::nullopt, "pending"));
  // The first row's synced_at is a time that cannot be known beforehand, so the expected text
  // reads it from the table. The second row was never synced and has NULL.
  EXPECT_EQ(
      o.rows("SELECT sync_job_id, synced_at FROM sync_files ORDER BY id"),
      (std::vector<std::string>{
          "1|" + o.rows("SELECT synced_at FROM sync_files WHERE sync_job_id = 1")[0], "2|NULL"}));
}

// A row that refuses to be written, in the two ways SQLite can refuse it inside a transaction.
struct Refusal {
  std::string label;
  // SQL put into the trigger's SELECT as it stands; RAISE is only allowed inside a trigger.
  std::string raise;
  std::string error;
};
// ABORT undoes the failing statement alone and keeps the transaction open with its earlier rows,
// so the two cases need different recovery but must give the same result.
const std::vector<Refusal> kRefusals = {
    {"failed statement undoes itself", "RAISE(ABORT, 'boom')", "Failed to upsert file: boom"},
    // RAISE(ROLLBACK) undoes the whole transaction: the rows before it must be written again.
    {"failed statement undoes the transaction", "RAISE(ROLLBACK, 'undone')",
     "Failed to upsert file: undone"},
};

// The trigger fires before the insert of any file named bad.jpg, so other names go through. It is
// stored in the database and stays in force for later calls on it.
void refuse_bad_jpg(OpenDb& o, const Refusal& refusal) {
  execute(o.db.connection_for_tests(),
          "CREATE TRIGGER refuse_bad BEFORE INSERT ON sync_files WHEN NEW.local_filename = "
          "'bad.jpg' BEGIN SELECT " +
              refusal.raise + "; END");
}

// upsert_files stops at the first failure: a.jpg and b.jpg stay written, and c.jpg, which comes
// after bad.jpg, is never written. record_files, tested below, carries on instead.
TEST(SyncDbFiles, BatchUpsertKeepsTheFilesBeforeAFailure) {
  const std::vector<LocalFile> files = {
      {"/p/a.jpg", "a.jpg", "", "1", 1},
      {"/p/b.jpg", "b.jpg", "", "2", 2},
      {"/p/bad.jpg", "bad.jpg", "", "3", 3},
      {"/p/c.jpg", "c.jpg", "", "4", 4},
  };
  for (const auto& c : kRefusals) {
    OpenDb o;
    refuse_bad_jpg(o, c);
    auto written = o.db.upsert_files(5, files, "pending");
    ASSERT_FALSE(written) << c.label;
    EXPECT_EQ(written.error(), c.error) << c.label;
    EXPECT_EQ(o.rows("SELECT local_path FROM sync_files ORDER BY id"),
              (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}))
        << c.label;
    // The connection is not left inside a transaction.
    EXPECT_NE(sqlite3_get_autocommit(o.db.connection_for_tests()), 0) << c.label;
  }
}

TEST(SyncDbFiles, RecordingFilesTogetherWritesEveryRowThatCanBeWritten) {
  const auto outcome = [](const std::string& name, const char* status) {
    return FileOutcome{"/p/" + name, name, "1", 1, status, std::string("id-") + name, std::nullopt};
  };
  const std::vector<FileOutcome> outcomes = {outcome("a.jpg", "synced"), outcome("b.jpg", "synced"),
                                             outcome("bad.jpg", "synced"),
                                             outcome("c.jpg", "failed")};
  for (const auto& c : kRefusals) {
    OpenDb o;
    refuse_bad_jpg(o, c);
    // There is one result per outcome, in the same order, so index 2 belongs to bad.jpg and index
    // 3 shows that the row after it was still written.
    const auto results = o.db.record_files(5, outcomes);
    ASSERT_EQ(results.size(), outcomes.size()) << c.label;
    EXPECT_TRUE(results[0] && results[1] && results[3]) << c.label;
    ASSERT_FALSE(results[2]) << c.label;
    EXPECT_EQ(results[2].error(), c.error) << c.label;
    // Sorting by name keeps the check independent of the order in which rows were written, and so
    // of their ids.
    EXPECT_EQ(o.rows("SELECT local_filename, status, remote_image_id FROM sync_files ORDER BY "
                     "local_filename"),
              (std::vector<std::string>{"a.jpg|synced|id-a.jpg", "b.jpg|synced|id-b.jpg",
                                        "c.jpg|failed|id-c.jpg"}))
        << c.label;
    EXPECT_NE(sqlite3_get_autocommit(o.db.connection_for_tests()), 0) << c.label;
  }
}

TEST(SyncDbFailures, LockedDatabaseFailsReadsInsteadOfAnsweringAnEmptyList) {
  OpenDb o;
  // Readers pass a writer in a write-ahead log; a rollback journal lets a writer lock them out.
  execute(o.db.connection_for_tests(), "PRAGMA journal_mode=DELETE");
  ASSERT_TRUE(o.db.add_job("/a", "al", "A"));
  // A short wait of 50 milliseconds lets the read give up quickly, since the lock is held by this
  // same thread and cannot be released meanwhile.
  sqlite3_busy_timeout(o.db.connection_for_tests(), 50);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((o.dir.path() / "tavrin-sync.db").c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once, before anything is written; a plain BEGIN would lock nothing
  // yet and the read would succeed.
  execute(other, "BEGIN EXCLUSIVE");
  auto jobs = o.db.get_jobs();
  ASSERT_FALSE(jobs);
  EXPECT_EQ(jobs.error(), "database is locked");
  execute(other, "ROLLBACK");
  sqlite3_close(other);
  // Once the lock is gone the same connection reads again, so the failure leaves nothing behind
  // that needs a reopen.
  EXPECT_TRUE(o.db.get_jobs());
}

TEST(SyncDbFailures, StatementFailuresCarrySqliteText) {
  OpenDb o;
  ASSERT_TRUE(o.db.add_job("/a", "al", "A"));
  execute(o.db.connection_for_tests(), "DROP TABLE sync_log");
  auto log = o.db.get_log(1, 50);
  ASSERT_FALSE(log);
  // Failed reads and removals answer SQLite's bare text, while opening, adding a job and upserting
  // a file put their own "Failed to ..." before it.
  EXPECT_EQ(log.error(), "no such table: sync_log");
  auto removed = o.db.remove_job(1);  // the first DELETE runs, the second fails
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "no such table: sync_log");
  // A removal that fails partway must leave the job in the table.
  EXPECT_EQ(o.rows("SELECT count(*) FROM sync_jobs"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace tavrin
