/*
 * Checks which scanned files a sync run has to send and how the sync commands store each file's
 * outcome. The first two tests hand plan_sync_files made-up scans and records; the others send
 * named commands with JSON arguments and compare the answers. A typical command test links a
 * folder to get a job id, scans for a plan, records outcomes under that id, then scans or reads
 * the rows again. Order matters there: later expectations rest on the rows that earlier calls in
 * the same test left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "router_test_support.hpp"
#include "sync_plan.hpp"
#include "sync_state.hpp"
#include "sync_test_support.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

// The filename is what follows the last slash: for "/p/a.jpg" the slash is at 2, so the name
// starts at 3. A path without a slash is its own name, because npos + 1 wraps to 0. The result is
// filled by position, so it depends on the order of LocalFile's members.
LocalFile file(const std::string& path, std::int64_t size, const std::string& modified_at) {
  const auto cut = path.rfind('/');
  return {path, path.substr(cut + 1), "", modified_at, size};
}

// Builds a stored row from the values the plan tests vary; the other fields keep their defaults.
// The size, time and status are passed separately from those of file(), so a case can make the two
// sides disagree in one value.
SyncFileRecord record(const std::string& path, std::int64_t size, const std::string& modified_at,
                      const std::string& status) {
  SyncFileRecord row;
  row.local_path = path;
  row.local_filename = path.substr(path.rfind('/') + 1);
  row.local_size = size;
  row.local_modified_at = modified_at;
  row.status = status;
  return row;
}

// Keeps the plan's order, so comparing the result checks the order of sending as well as the
// choice of files.
std::vector<std::string> paths(const SyncPlan& plan) {
  std::vector<std::string> out;
  for (const auto& f : plan.files) out.push_back(f.path);
  return out;
}

// Under FileSelection::changed a file is left out only when a record with the same path, size and
// time has the status "synced". A difference in one of these is enough to send it.
TEST(PlanSyncFiles, SkipRule) {
  struct Case {
    const char* name;
    std::vector<LocalFile> scanned;
    std::vector<SyncFileRecord> records;
    // Paths the plan must hold, in scan order.
    std::vector<std::string> sent;
    // Files left out because their record still matches. A recorded file that is no longer on disk
    // does not count here, as the "removed" case shows with 0.
    std::size_t unchanged;
  };
  // The first case is the one full match; the others differ from it in a single respect. With a
  // recorded size of 5 and a scanned size of 6, for example, the file is sent and unchanged stays
  // 0. A rename is seen as a new path, since no record exists under "/p/b.jpg", even though size
  // and time agree.
  const std::vector<Case> cases = {
      {"same path, size and time",
       {file("/p/a.jpg", 5, "100")},
       {record("/p/a.jpg", 5, "100", "synced")},
       {},
       1},
      {"changed size",
       {file("/p/a.jpg", 6, "100")},
       {record("/p/a.jpg", 5, "100", "synced")},
       {"/p/a.jpg"},
       0},
      {"changed time",
       {file("/p/a.jpg", 5, "101")},
       {record("/p/a.jpg", 5, "100", "synced")},
       {"/p/a.jpg"},
       0},
      {"new file",
       {file("/p/a.jpg", 5, "100"), file("/p/new.jpg", 1, "1")},
       {record("/p/a.jpg", 5, "100", "synced")},
       {"/p/new.jpg"},
       1},
      {"renamed: same bytes under a new name",
       {file("/p/b.jpg", 5, "100")},
       {record("/p/a.jpg", 5, "100", "synced")},
       {"/p/b.jpg"},
       0},
      {"removed: nothing to send", {}, {record("/p/a.jpg", 5, "100", "synced")}, {}, 0},
      {"last attempt failed",
       {file("/p/a.jpg", 5, "100")},
       {record("/p/a.jpg", 5, "100", "failed")},
       {"/p/a.jpg"},
       0},
      {"recorded but never sent",
       {file("/p/a.jpg", 5, "100")},
       {record("/p/a.jpg", 5, "100", "pending")},
       {"/p/a.jpg"},
       0},
  };
  for (const auto& c : cases) {
    const auto plan = plan_sync_files(c.scanned, c.records, FileSelection::changed);
    EXPECT_EQ(paths(plan), c.sent) << c.name;
    EXPECT_EQ(plan.unchanged, c.unchanged) << c.name;
    // The total counts scanned files, not records: the "removed" case has one record but expects
    // 0.
    EXPECT_EQ(plan.scanned, c.scanned.size()) << c.name;
  }
}

// The two selections that do not compare size and time: one ignores the records, the other goes by
// their status.
TEST(PlanSyncFiles, AllSendsEverythingAndFailedOnlyTheFailures) {
  const std::vector<LocalFile> scanned = {file("/p/ok.jpg", 1, "1"), file("/p/bad.jpg", 2, "2"),
                                          file("/p/new.jpg", 3, "3")};
  // The records disagree with the scan on purpose: bad.jpg was recorded with size 9 but now has 2,
  // gone.jpg has no scanned file, and new.jpg has no record.
  const std::vector<SyncFileRecord> records = {record("/p/ok.jpg", 1, "1", "synced"),
                                               record("/p/bad.jpg", 9, "9", "failed"),
                                               record("/p/gone.jpg", 4, "4", "failed")};
  // Even ok.jpg goes, although its synced record matches exactly and the changed selection would
  // skip it.
  EXPECT_EQ(paths(plan_sync_files(scanned, records, FileSelection::all)),
            (std::vector<std::string>{"/p/ok.jpg", "/p/bad.jpg", "/p/new.jpg"}));
  const auto failed = plan_sync_files(scanned, records, FileSelection::failed);
  // The file as it is now, even when it changed since it failed; a failed file that is gone is not
  // sent.
  ASSERT_EQ(paths(failed), std::vector<std::string>{"/p/bad.jpg"});
  // The size comes from the scan (2), not from the failed record (9).
  EXPECT_EQ(failed.files[0].size, 2);
  // ok.jpg matches its synced record but is still not counted, because a retry of failures does
  // not report on the other files.
  EXPECT_EQ(failed.unchanged, 0u);
}

// Complete arguments for record_sync_file, with size 3 and modification time "10" fixed. The
// optional "error" and "remoteId" are left out, so a test that needs them adds them to the
// returned object.
json record_args(std::int64_t job, const std::string& path, const std::string& status) {
  return {{"jobId", job},       {"path", path}, {"filename", path.substr(path.rfind('/') + 1)},
          {"modifiedAt", "10"}, {"size", 3},    {"status", status}};
}

// Each case pairs a command and its arguments with the exact error text, so both the key that is
// named and the wording are fixed.
TEST(SyncFileCommands, ArgumentErrorsNameTheFirstBadKey) {
  // Each variant starts from complete arguments and spoils one key, so the error can only be about
  // that key.
  json no_size = record_args(1, "/p/a.jpg", "synced");
  no_size.erase("size");
  json bad_status = record_args(1, "/p/a.jpg", "done");
  json number_remote = record_args(1, "/p/a.jpg", "synced");
  // An optional key is still checked when it is present: a number is refused, not turned into
  // text.
  number_remote["remoteId"] = 7;
  json text_size = record_args(1, "/p/a.jpg", "synced");
  text_size["size"] = "3";
  // The empty objects show which key is looked at first: localPath for link_sync_job and jobId for
  // record_sync_file. Numbers are not converted either, so "1" and 1.5 are both refused as a
  // jobId.
  const std::vector<ArgumentCase> cases = {
      {"link_sync_job", json::object(), missing("localPath", "link_sync_job")},
      {"link_sync_job",
       {{"localPath", "/p"}, {"folderName", "n"}},
       missing("albumId", "link_sync_job")},
      {"link_sync_job",
       {{"localPath", "/p"}, {"albumId", "1"}, {"folderName", false}},
       args_text("folderName", "link_sync_job",
                 "invalid type: boolean `false`, expected a string")},
      {"scan_sync_files", {{"only", "all"}}, missing("jobId", "scan_sync_files")},
      {"scan_sync_files", {{"jobId", 1}}, missing("only", "scan_sync_files")},
      {"scan_sync_files",
       {{"jobId", 1}, {"only", "everything"}},
       args_text(
           "only", "scan_sync_files",
           R"(invalid value: string "everything", expected one of "all", "changed", "failed")")},
      {"scan_sync_files",
       {{"jobId", "1"}, {"only", "all"}},
       args_text("jobId", "scan_sync_files", "invalid type: string \"1\", expected i64")},
      {"link_and_scan_sync_files",
       {{"localPath", "/p"}, {"albumId", "1"}, {"folderName", "n"}},
       missing("only", "link_and_scan_sync_files")},
      {"link_and_scan_sync_files",
       {{"albumId", "1"}, {"folderName", "n"}, {"only", "all"}},
       missing("localPath", "link_and_scan_sync_files")},
      {"record_sync_file", json::object(), missing("jobId", "record_sync_file")},
      {"record_sync_file", no_size, missing("size", "record_sync_file")},
      {"record_sync_file", text_size,
       args_text("size", "record_sync_file", "invalid type: string \"3\", expected i64")},
      {"record_sync_file", bad_status,
       args_text("status", "record_sync_file",
                 R"(invalid value: string "done", expected one of "synced", "failed")")},
      {"record_sync_file", number_remote,
       args_text("remoteId", "record_sync_file", "invalid type: integer `7`, expected a string")},
      {"get_sync_files",
       {{"jobId", 1.5}},
       args_text("jobId", "get_sync_files", "invalid type: floating point `1.5`, expected i64")},
  };
  expect_argument_failures(cases);
}

// All the arguments here are well formed, so the failure comes from the absent database and not
// from argument checking.
TEST(SyncFileCommands, WithoutDatabaseAnswerTheLockText) {
  TempDir garbage;
  // The file has the database's name but not the header SQLite requires, so it cannot be used as a
  // database. Opening the state still yields an object, and the commands have to report the
  // problem themselves.
  garbage.write("tavrin-sync.db", std::string(2048, '\x7f'));
  auto state = SyncState::open(garbage.path());
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"link_sync_job", {{"localPath", "/p"}, {"albumId", "1"}, {"folderName", "n"}}},
           {"scan_sync_files", {{"jobId", 1}, {"only", "changed"}}},
           {"link_and_scan_sync_files",
            {{"localPath", "/p"}, {"albumId", "1"}, {"folderName", "n"}, {"only", "all"}}},
           {"record_sync_file", record_args(1, "/p/a.jpg", "synced")},
           {"get_sync_files", {{"jobId", 1}}}}) {
    std::string out;
    EXPECT_EQ(route_command(*state, name, args, out), RouteOutcome::failure) << name;
    EXPECT_EQ(out, "Database not initialized") << name;
  }
}

// A folder has at most one job. Linking it again to the same album returns that job, and linking
// it to another album fails.
TEST(SyncFileCommands, LinkFindsTheFolderJobForTheSameAlbumOnly) {
  OpenState s;
  s.choose("/p");
  const auto first =
      s.ok("link_sync_job", {{"localPath", "/p"}, {"albumId", "7"}, {"folderName", "P"}});
  EXPECT_EQ(first["local_path"], "/p");
  EXPECT_EQ(first["remote_album_id"], "7");
  EXPECT_EQ(first["status"], "idle");
  const auto again =
      s.ok("link_sync_job", {{"localPath", "/p"}, {"albumId", "7"}, {"folderName", "Other name"}});
  // The whole job is compared, so the different folder name in the second call must not show up in
  // the answer, and no new id may appear.
  EXPECT_EQ(again, first);

  const auto other =
      s("link_sync_job", {{"localPath", "/p"}, {"albumId", "8"}, {"folderName", "P"}});
  EXPECT_EQ(other.outcome, RouteOutcome::failure);
  // The text names album 7, the one already linked, not the requested 8. The existing job is not
  // moved to the new album.
  EXPECT_EQ(other.text, "Folder /p already has a sync job for album 7");

  // The folder's one job stays one: the host's own job command still refuses a second.
  const auto added =
      s("add_sync_job", {{"localPath", "/p"}, {"albumId", "7"}, {"folderName", "P"}});
  // Unlike link_sync_job, add_sync_job does not look for an existing job. It tries to insert, and
  // the UNIQUE rule on local_path stops it; SQLite's own message follows the command's prefix.
  EXPECT_EQ(added.text, "Failed to add sync job: UNIQUE constraint failed: sync_jobs.local_path");
}

// Starts from a database file that already holds a job, as a user's existing installation would.
TEST(SyncFileCommands, LinkUsesAJobOfAnExistingDatabase) {
  TempDir dir;
  {
    // The block ends the life of this connection's handle before SyncState opens the same file.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tavrin-sync.db").c_str(), &raw), SQLITE_OK);
    ConnectionHandle connection(raw);
    // Only sync_jobs is created, without sync_files, so the record_sync_file call at the end also
    // needs the missing table to be added. The id is set to 5 so that the job found can be told
    // from a newly numbered one.
    execute(raw,
            "CREATE TABLE sync_jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, local_path TEXT NOT "
            "NULL UNIQUE, remote_album_id TEXT NOT NULL, remote_folder_id TEXT, folder_name TEXT "
            "NOT NULL, status TEXT DEFAULT 'idle', last_sync_at TEXT, created_at TEXT DEFAULT "
            "(datetime('now')));"
            "INSERT INTO sync_jobs (id, local_path, remote_album_id, folder_name) VALUES (5, "
            "'/old', '3', 'Old');");
  }
  auto state = SyncState::open(dir.path());
  ASSERT_TRUE(state->has_database());
  std::string out;
  ASSERT_EQ(route_command(*state, "link_sync_job",
                          {{"localPath", "/old"}, {"albumId", "3"}, {"folderName", "x"}}, out),
            RouteOutcome::success)
      << out;
  // Getting 5 back shows that the stored row was found by its path and album.
  EXPECT_EQ(json::parse(out)["id"], 5);
  out.clear();
  ASSERT_EQ(route_command(*state, "record_sync_file", record_args(5, "/old/a.jpg", "synced"), out),
            RouteOutcome::success)
      << out;
}

// Records a failure, a success and another failure for one path, then reads the single row that
// results.
TEST(SyncFileCommands, RecordsOneRowPerFileWithItsLatestOutcome) {
  OpenState s;
  s.choose("/p");
  const auto job =
      s.ok("link_sync_job", {{"localPath", "/p"}, {"albumId", "7"}, {"folderName", "P"}});
  const std::int64_t id = job["id"];

  auto failed = record_args(id, "/p/a.jpg", "failed");
  failed["error"] = "Upload failed";
  EXPECT_EQ(s("record_sync_file", failed).text, "null");
  auto synced = record_args(id, "/p/a.jpg", "synced");
  synced["remoteId"] = "abc1234";
  // A size that differs from the default 3, so the final row shows which of the three calls set
  // it.
  synced["size"] = 4;
  EXPECT_EQ(s("record_sync_file", synced).text, "null");
  // A later failure keeps the image id of the earlier upload and says why.
  auto failed_again = record_args(id, "/p/a.jpg", "failed");
  failed_again["error"] = "Server error (502)";
  // An explicit null counts as no image id and must not erase "abc1234" from the call before.
  failed_again["remoteId"] = nullptr;
  EXPECT_EQ(s("record_sync_file", failed_again).text, "null");

  const auto files = s.ok("get_sync_files", {{"jobId", id}});
  // Three calls for the same path left one row: a record updates the file's row instead of adding
  // to a history.
  ASSERT_EQ(files.size(), 1u);
  const auto& row = files[0];
  EXPECT_EQ(row["local_path"], "/p/a.jpg");
  EXPECT_EQ(row["local_filename"], "a.jpg");
  EXPECT_EQ(row["local_modified_at"], "10");
  // Back to 3, from the last call, while the image id below still comes from the second.
  EXPECT_EQ(row["local_size"], 3);
  EXPECT_EQ(row["remote_image_id"], "abc1234");
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["error_message"], "Server error (502)");
  EXPECT_TRUE(row["synced_at"].is_string());

  // Recording under an unknown job is an error, but listing the files of an unknown job simply
  // gives an empty array.
  EXPECT_EQ(s("record_sync_file", record_args(id + 1, "/p/a.jpg", "synced")).text, "Job not found");
  EXPECT_EQ(s.ok("get_sync_files", {{"jobId", id + 1}}), json::array());
}

// An answered record must survive the process being killed right after it.
TEST(SyncFileCommands, ARecordIsCommittedWhenTheCallAnswers) {
  OpenState s;
  s.choose("/p");
  const auto job =
      s.ok("link_sync_job", {{"localPath", "/p"}, {"albumId", "7"}, {"folderName", "P"}});
  ASSERT_EQ(s("record_sync_file", record_args(job["id"], "/p/a.jpg", "synced")).text, "null");
  // Another connection, as the next process after a kill would open it, sees the row.
  sqlite3* raw = nullptr;
  // The state's own connection stays open meanwhile. A second connection sees only committed data,
  // so a transaction left open would make the query below return nothing.
  ASSERT_EQ(sqlite3_open((s.dir.path() / "tavrin-sync.db").c_str(), &raw), SQLITE_OK);
  ConnectionHandle other(raw);
  EXPECT_EQ(query_rows(raw, "SELECT local_path, status FROM sync_files"),
            std::vector<std::string>{"/p/a.jpg|synced"});
}

// Puts four images into four situations: unchanged, changed, failed and never recorded. It then
// checks what each selection sends.
TEST(SyncFileCommands, ScanAnswersOnlyWhatARunMustSend) {
  OpenState s;
  TempDir folder;
  s.choose(folder.str());
  folder.write("same.jpg", "111");
  folder.write("sub/changed.png", "22");
  folder.write("failed.gif", "3");
  folder.write("new.webp", "4444");
  folder.write("notes.txt", "not an image");
  const auto job =
      s.ok("link_sync_job", {{"localPath", folder.str()}, {"albumId", "7"}, {"folderName", "F"}});
  const std::int64_t id = job["id"];
  // This first scan supplies the real paths, sizes and times from which the records below are
  // built. The text file is not an image, so 4 files are counted out of the 5 written.
  const auto all = s.ok("scan_sync_files", {{"jobId", id}, {"only", "all"}});
  ASSERT_EQ(all["files"].size(), 4u);
  EXPECT_EQ(all["scanned"], 4);
  EXPECT_EQ(all["unchanged"], 0);

  const auto scanned = [&](const std::string& name) {
    for (const auto& f : all["files"]) {
      if (f["filename"] == name) return f;
    }
    return json();
  };
  // Turns a scanned file into arguments for record_sync_file. Shifting the recorded size imitates
  // a later change without touching the file: changed.png holds 2 bytes and is recorded with 3, so
  // the next scan sees a difference.
  const auto outcome = [&](const std::string& name, const std::string& status,
                           std::int64_t size_change) {
    const auto f = scanned(name);
    return json{{"jobId", id},
                {"path", f["path"]},
                {"filename", f["filename"]},
                {"modifiedAt", f["modified_at"]},
                {"size", f["size"].get<std::int64_t>() + size_change},
                {"status", status}};
  };
  EXPECT_EQ(s("record_sync_file", outcome("same.jpg", "synced", 0)).text, "null");
  EXPECT_EQ(s("record_sync_file", outcome("changed.png", "synced", 1)).text, "null");
  EXPECT_EQ(s("record_sync_file", outcome("failed.gif", "failed", 0)).text, "null");

  // Sorted, so that the checks do not depend on the order in which the folder is walked.
  const auto names = [](const json& plan) {
    std::vector<std::string> out;
    for (const auto& f : plan["files"]) out.push_back(f["filename"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto retry = s.ok("scan_sync_files", {{"jobId", id}, {"only", "failed"}});
  EXPECT_EQ(names(retry), std::vector<std::string>{"failed.gif"});
  EXPECT_EQ(retry["unchanged"], 0);

  const auto changed = s.ok("scan_sync_files", {{"jobId", id}, {"only", "changed"}});
  EXPECT_EQ(names(changed), (std::vector<std::string>{"changed.png", "failed.gif", "new.webp"}));
  // Only same.jpg still matches its record. With the three files to send, that makes up the 4
  // scanned.
  EXPECT_EQ(changed["unchanged"], 1);
  EXPECT_EQ(changed["scanned"], 4);
  // A new run began: the failure of the run before is no longer the latest run's.
  EXPECT_EQ(s.ok("scan_sync_files", {{"jobId", id}, {"only", "failed"}})["files"], json::array());
  // The row is kept and only set back to "pending". A changed scan still sends a pending file, so
  // the photo is not forgotten if the new run stops early.
  EXPECT_EQ(s.rows("SELECT status, error_message FROM sync_files WHERE local_filename = "
                   "'failed.gif'"),
            std::vector<std::string>{"pending|NULL"});
}

// The two ways a scan with valid arguments fails: no job with that id, or a job whose folder is
// not on disk.
TEST(SyncFileCommands, ScanFailuresNameTheJobOrTheFolder) {
  OpenState s;
  EXPECT_EQ(s("scan_sync_files", {{"jobId", 3}, {"only", "all"}}).text, "Job not found");
  TempDir gone;
  const std::string path = gone.str() + "/missing";
  s.choose(path);
  // Linking succeeds for a folder that does not exist; only the scan looks at the disk.
  const auto job =
      s.ok("link_sync_job", {{"localPath", path}, {"albumId", "7"}, {"folderName", "F"}});
  EXPECT_EQ(s("scan_sync_files", {{"jobId", job["id"]}, {"only", "changed"}}).text,
            "Directory does not exist: " + path);
}

// The combined command must give the same results as link_sync_job followed by scan_sync_files.
TEST(SyncFileCommands, LinkAndScanAnswersTheJobAndWhatItsRunMustSendInOneCall) {
  OpenState s;
  TempDir folder;
  s.choose(folder.str());
  folder.write("a.jpg", "1");
  folder.write("sub/b.png", "22");
  const json link = {{"localPath", folder.str()}, {"albumId", "7"}, {"folderName", "F"}};
  json args = link;
  args["only"] = "changed";
  const auto both = s.ok("link_and_scan_sync_files", args);
  // Runs after the combined call, so it finds the job made there instead of creating one.
  const auto job = s.ok("link_sync_job", link);
  EXPECT_EQ(both["jobId"], job["id"]) << "the one job of the folder, made by the first call";
  // The two plans can be equal because no outcome is recorded in between: both images are still
  // unsent at the second scan.
  EXPECT_EQ(both["plan"], s.ok("scan_sync_files", {{"jobId", job["id"]}, {"only", "changed"}}));
  EXPECT_EQ(both["plan"]["files"].size(), 2u);

  // Each failure is the one its own command gives.
  json other_album = args;
  // Fails at the link step, since the folder already belongs to album 7.
  other_album["albumId"] = "8";
  EXPECT_EQ(s("link_and_scan_sync_files", other_album).text,
            "Folder " + folder.str() + " already has a sync job for album 7");
  json missing_folder = args;
  // This path has no job yet, so it cannot clash with an album; the error is the one a scan gives
  // for a missing folder.
  missing_folder["localPath"] = folder.str() + "/missing";
  const auto gone = s("link_and_scan_sync_files", missing_folder);
  EXPECT_EQ(gone.outcome, RouteOutcome::failure);
  EXPECT_EQ(gone.text, "Directory does not exist: " + folder.str() + "/missing");
}

}  // namespace
}  // namespace tavrin
