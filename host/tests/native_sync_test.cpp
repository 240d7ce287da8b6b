/*
 * Runs start_sync against a real database and a temporary folder, then compares the three traces
 * it leaves: the job's status, its log lines and the rows in sync_files. Taken together, the cases
 * pin the order of its writes: status "syncing", start line, scan line, one row per image, status
 * "idle", complete line. A failure stops the run at that point and undoes nothing, so each failing
 * case expects exactly the writes that came before it. The helpers turn log entries into strings,
 * so a whole history can be compared in one expectation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_scanner.hpp"
#include "native_sync.hpp"
#include "sync_test_support.hpp"

namespace tavrin {
namespace {

// The limit of -1 has to give the whole history, since callers compare the full list. The entries
// come newest first, so expected lists read backwards in time.
std::vector<std::string> log_lines(SyncDb& db, std::int64_t job_id) {
  std::vector<std::string> lines;
  auto log = db.get_log(job_id, -1);
  EXPECT_TRUE(log) << log.error();
  for (const auto& e : log.value()) {
    // A null column becomes the word NULL, which keeps it apart from an empty string: the first
    // entry of a run reads "start|NULL|Sync started".
    lines.push_back(e.action + "|" + e.filename.value_or("NULL") + "|" +
                    e.details.value_or("NULL"));
  }
  return lines;
}

std::string job_status(SyncDb& db, std::int64_t job_id) {
  auto jobs = db.get_jobs();
  EXPECT_TRUE(jobs) << jobs.error();
  for (const auto& j : jobs.value()) {
    if (j.id == job_id) return j.status;
  }
  // A job that isn't there gets a text of its own, so a comparison with "idle" or "syncing" fails
  // readably.
  return "(none)";
}

TEST(StartSync, EmptyFolder) {
  OpenDb o;
  TempDir folder;
  // The folder does hold a file, but not an image, so a scan that counted every file would give 1
  // here instead of 0.
  folder.write("notes.txt");
  ASSERT_TRUE(o.db.add_job(folder.str(), "al", "F"));
  auto result = start_sync(o.db, 1);
  ASSERT_TRUE(result) << result.error();
  std::string json;
  append_json(json, result.value());
  // The JSON is compared as text, so key order and spacing are part of what is checked.
  EXPECT_EQ(json,
            "{\"job_id\":1,\"scanned\":0,\"uploaded\":0,\"skipped\":0,\"errors\":0,"
            "\"messages\":[\"Scanned 0 files. Use upload API to sync.\"]}");
  EXPECT_EQ(log_lines(o.db, 1),
            (std::vector<std::string>{"complete|NULL|Found 0 files to sync",
                                      "scan|NULL|Scanned 0 files", "start|NULL|Sync started"}));
  EXPECT_EQ(job_status(o.db, 1), "idle");
}

TEST(StartSync, RecordsEveryImageAsPendingAndRunsAgainInPlace) {
  OpenDb o;
  TempDir folder;
  folder.write("top.jpg", "1");
  folder.write("a/one.png", "22");
  folder.write("b/c/two.gif", "333");
  folder.write("b/skip.txt", "x");
  ASSERT_TRUE(o.db.add_job(folder.str(), "al", "F"));

  // The second pass meets the rows of the first. It must update them by path, not add to them, so
  // both passes expect the same three rows.
  for (int run = 1; run <= 2; ++run) {
    auto result = start_sync(o.db, 1);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value().scanned, 3u);
    EXPECT_EQ(result.value().messages,
              std::vector<std::string>{"Scanned 3 files. Use upload API to sync."});
    // Sorting by path is needed because the scan follows the file system's own order. The sizes
    // are the lengths of the contents written above, such as 2 for "22".
    EXPECT_EQ(o.rows("SELECT local_path, local_filename, local_size, status FROM sync_files "
                     "ORDER BY local_path"),
              (std::vector<std::string>{folder.str() + "/a/one.png|one.png|2|pending",
                                        folder.str() + "/b/c/two.gif|two.gif|3|pending",
                                        folder.str() + "/top.jpg|top.jpg|1|pending"}));
    // Unlike the file rows, the log grows: three lines a run, so 3 after the first and 6 after the
    // second.
    EXPECT_EQ(o.rows("SELECT count(*) FROM sync_log"),
              std::vector<std::string>{std::to_string(3 * run)});
  }
  // With six lines stored, a limit of 3 must return just the second run's lines, newest first.
  auto log = o.db.get_log(1, 3);
  ASSERT_TRUE(log);
  std::vector<std::string> actions;
  for (const auto& e : log.value()) actions.push_back(e.action);
  EXPECT_EQ(actions, (std::vector<std::string>{"complete", "scan", "start"}));
  EXPECT_EQ(job_status(o.db, 1), "idle");
}

TEST(StartSync, MissingJobLeavesOneStartLine) {
  OpenDb o;
  // The start line is written before the job is looked up, so an unknown id still leaves one log
  // line behind.
  auto result = start_sync(o.db, 9);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Job not found");
  EXPECT_EQ(log_lines(o.db, 9), std::vector<std::string>{"start|NULL|Sync started"});
  EXPECT_EQ(o.rows("SELECT count(*) FROM sync_jobs"), std::vector<std::string>{"0"});
}

TEST(StartSync, DeletedFolderLeavesTheJobSyncing) {
  OpenDb o;
  // Adding a job succeeds for a path that doesn't exist; the folder is checked when the sync runs,
  // after the status has changed.
  ASSERT_TRUE(o.db.add_job("/no/such/folder", "al", "F"));
  auto result = start_sync(o.db, 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Directory does not exist: /no/such/folder");
  EXPECT_EQ(job_status(o.db, 1), "syncing");
  EXPECT_EQ(log_lines(o.db, 1), std::vector<std::string>{"start|NULL|Sync started"});
}

TEST(StartSync, FailingUpsertKeepsTheRowsWrittenBeforeIt) {
  OpenDb o;
  TempDir folder;
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "d.jpg"}) folder.write(name);
  ASSERT_TRUE(o.db.add_job(folder.str(), "al", "F"));
  // Refuse the third file in scan order (the listing order is the file system's).
  auto order = scan_local_folder(folder.str());
  ASSERT_TRUE(order);
  // This has to stop the test on a mismatch, because element 2 is read just below.
  ASSERT_EQ(order.value().size(), 4u);
  // The trigger matches on the file name alone, which is enough because the four names differ.
  // They contain no quotes, so they can be pasted into the SQL.
  execute(o.db.connection_for_tests(),
          "CREATE TRIGGER refuse_bad BEFORE INSERT ON sync_files WHEN NEW.local_filename = '" +
              order.value()[2].filename + "' BEGIN SELECT RAISE(ABORT, 'boom'); END");

  auto result = start_sync(o.db, 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to upsert file: boom");
  EXPECT_EQ(job_status(o.db, 1), "syncing");
  EXPECT_EQ(log_lines(o.db, 1),
            (std::vector<std::string>{"scan|NULL|Scanned 4 files", "start|NULL|Sync started"}));
  // Ids follow insertion order, so this shows that the first two files in scan order stayed. The
  // upserts therefore can't share one transaction that is rolled back on failure.
  EXPECT_EQ(o.rows("SELECT local_path FROM sync_files ORDER BY id"),
            (std::vector<std::string>{order.value()[0].path, order.value()[1].path}));
}

TEST(StartSync, EachFailingStepLeavesWhatWasWrittenBeforeIt) {
  struct Case {
    std::string label;
    // SQL that makes one step fail, with its own message so that the error shows which step it
    // was.
    std::string sabotage;
    std::string error;
    std::string status;
    std::vector<std::string> log;
    // Expected number of sync_files rows, kept as text because rows() returns strings.
    std::string files;
  };
  // The cases follow the order of the run, so the expected traces grow from one to the next. The
  // scan line is written before any row: its failure leaves 0 files, while a failing idle update
  // leaves 1.
  const std::vector<Case> cases = {
      {"status update fails",
       "CREATE TRIGGER t BEFORE UPDATE ON sync_jobs BEGIN SELECT RAISE(ABORT, 'no update'); END",
       "no update",
       "idle",
       {},
       "0"},
      {"start line fails",
       "CREATE TRIGGER t BEFORE INSERT ON sync_log BEGIN SELECT RAISE(ABORT, 'no log'); END",
       "no log",
       "syncing",
       {},
       "0"},
      {"scan line fails",
       "CREATE TRIGGER t BEFORE INSERT ON sync_log WHEN NEW.action = 'scan' BEGIN SELECT "
       "RAISE(ABORT, 'no scan'); END",
       "no scan",
       "syncing",
       {"start|NULL|Sync started"},
       "0"},
      {"idle update fails",
       "CREATE TRIGGER t BEFORE UPDATE ON sync_jobs WHEN NEW.status = 'idle' BEGIN SELECT "
       "RAISE(ABORT, 'no idle'); END",
       "no idle",
       "syncing",
       {"scan|NULL|Scanned 1 files", "start|NULL|Sync started"},
       "1"},
      {"complete line fails",
       "CREATE TRIGGER t BEFORE INSERT ON sync_log WHEN NEW.action = 'complete' BEGIN SELECT "
       "RAISE(ABORT, 'no complete'); END",
       "no complete",
       "idle",
       {"scan|NULL|Scanned 1 files", "start|NULL|Sync started"},
       "1"},
  };
  for (const auto& c : cases) {
    // A new database for each case lets every trigger be named t and every job have id 1.
    OpenDb o;
    TempDir folder;
    folder.write("a.jpg");
    ASSERT_TRUE(o.db.add_job(folder.str(), "al", "F"));
    // The trigger goes in after add_job, so it can only affect what start_sync writes.
    execute(o.db.connection_for_tests(), c.sabotage);
    auto result = start_sync(o.db, 1);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
    EXPECT_EQ(job_status(o.db, 1), c.status) << c.label;
    EXPECT_EQ(log_lines(o.db, 1), c.log) << c.label;
    EXPECT_EQ(o.rows("SELECT count(*) FROM sync_files"), std::vector<std::string>{c.files})
        << c.label;
  }
}

}  // namespace
}  // namespace tavrin
