// Two programs on one data directory: each has its own connection to the same database file, and
// both write at once. A write that meets the other's lock must wait for it, never fail.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sync_db.hpp"
#include "sync_test_support.hpp"

namespace tavrin {
namespace {

constexpr int kFolders = 200;
constexpr int kRounds = 400;
constexpr int kBatch = 4;

// What one program does to the database in a busy session: it chooses and links the folders both
// programs know, then records files in batches and one at a time, logs, and reads its records back.
std::string work(const std::filesystem::path& data_dir, int program) {
  auto opened = SyncDb::open(data_dir);
  if (!opened) return "open: " + opened.error();
  SyncDb db = std::move(opened).value();
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = "/pictures/" + std::to_string(f);
    if (auto r = db.add_chosen_folder(folder); !r) return "choose " + folder + ": " + r.error();
    auto linked = db.link_job(folder, "album", "Pictures " + std::to_string(f));
    if (!linked) return "link " + folder + ": " + linked.error();
    if (linked.value().local_path != folder) return "link " + folder + ": another job answered";
  }
  auto shared = db.link_job("/shared", "album", "Shared");
  if (!shared) return "link /shared: " + shared.error();
  const std::int64_t job = shared.value().id;
  if (auto r = db.update_job_status(job, "syncing"); !r) return "status: " + r.error();

  const std::string prefix = "p" + std::to_string(program) + "-";
  for (int round = 0; round < kRounds; ++round) {
    std::vector<FileOutcome> batch;
    for (int k = 0; k < kBatch; ++k) {
      const std::string name = prefix + std::to_string(round) + "-" + std::to_string(k) + ".png";
      batch.push_back({"/shared/" + name, name, "1700000000", 77, "synced", "img-" + name, {}});
    }
    auto results = db.record_files(job, batch);
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!results[i]) return "record " + batch[i].filename + ": " + results[i].error();
    }
    const std::string single = prefix + std::to_string(round) + "-single.png";
    if (auto r = db.record_file(
            job,
            {"/shared/" + single, single, "1700000000", 77, "failed", {}, std::string("refused")});
        !r) {
      return "record " + single + ": " + r.error();
    }
    if (auto r = db.add_log(job, "upload", single, "round " + std::to_string(round)); !r) {
      return "log: " + r.error();
    }
    if (round % 10 == 0) {
      auto files = db.get_files(job);
      if (!files) return "read: " + files.error();
      if (auto r = db.forget_failures(job); !r) return "forget: " + r.error();
    }
  }
  if (auto r = db.update_job_status(job, "idle"); !r) return "status: " + r.error();
  return {};
}

struct Program {
  pid_t pid = -1;
  int report = -1;  // read end of the pipe the program writes its failure to
};

// Starts a process that waits until every write end of the `go` pipe is closed, works, writes its
// failure (if any) to its report pipe and exits. No connection is open here when it forks.
Program start_program(const std::filesystem::path& data_dir, int program,
                      const std::array<int, 2>& go) {
  std::array<int, 2> report{};
  if (pipe(report.data()) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(report[0]);
    close(go[1]);
    char byte = 0;
    (void)!read(go[0], &byte, 1);  // returns at end of file: both programs start together
    const std::string failure = work(data_dir, program);
    (void)!write(report[1], failure.data(), failure.size());
    _exit(failure.empty() ? 0 : 1);
  }
  close(report[1]);
  return {pid, report[0]};
}

std::string finish(const Program& program) {
  std::string failure;
  std::array<char, 512> chunk{};
  for (ssize_t n = 0; (n = read(program.report, chunk.data(), chunk.size())) > 0;) {
    failure.append(chunk.data(), static_cast<std::size_t>(n));
  }
  close(program.report);
  int status = 0;
  waitpid(program.pid, &status, 0);
  if (!WIFEXITED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0 && failure.empty()) return "exit status " + std::to_string(status);
  return failure;
}

// What the data directory holds when both programs start.
enum class Before { nothing, rollback_journal_database };

TEST(SyncDbTwoPrograms, WritingAtOnceBothSucceedAndTheDatabaseStaysSound) {
  const struct {
    const char* label;
    Before before;
  } cases[] = {
      {"no database yet: both create it", Before::nothing},
      // Made before the write-ahead log: both programs switch it while the other works.
      {"a database with a rollback journal", Before::rollback_journal_database},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.before == Before::rollback_journal_database) {
      auto old = OpenDb::open_in(dir);
      execute(old.connection_for_tests(), "PRAGMA journal_mode=DELETE");
      ASSERT_TRUE(old.add_job("/pictures/0", "album", "Pictures 0")) << c.label;
    }  // closed here: no connection is open when the programs are forked
    std::array<int, 2> go{};
    ASSERT_EQ(pipe(go.data()), 0);
    const std::array<Program, 2> programs{start_program(dir.path(), 0, go),
                                          start_program(dir.path(), 1, go)};
    close(go[0]);
    close(go[1]);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      EXPECT_EQ(finish(programs.at(i)), "") << c.label << ", program " << i;
    }

    auto db = OpenDb::open_in(dir);
    sqlite3* connection = db.connection_for_tests();
    EXPECT_EQ(query_rows(connection, "PRAGMA integrity_check"), std::vector<std::string>{"ok"})
        << c.label;
    EXPECT_EQ(query_rows(connection, "PRAGMA journal_mode"), std::vector<std::string>{"wal"})
        << c.label;
    EXPECT_EQ(
        query_rows(connection, "SELECT count(*), count(DISTINCT local_path) FROM sync_jobs"),
        std::vector<std::string>{std::to_string(kFolders + 1) + "|" + std::to_string(kFolders + 1)})
        << c.label;
    const std::string per_program =
        std::to_string(kRounds * kBatch) + "|" + std::to_string(kRounds);
    EXPECT_EQ(query_rows(connection,
                         "SELECT substr(local_filename, 1, 2), sum(status = 'synced'), "
                         "sum(status != 'synced') FROM sync_files GROUP BY 1 ORDER BY 1"),
              (std::vector<std::string>{"p0|" + per_program, "p1|" + per_program}))
        << c.label;
    EXPECT_EQ(query_rows(connection, "SELECT count(*) FROM chosen_folders"),
              std::vector<std::string>{std::to_string(kFolders)})
        << c.label;
    EXPECT_EQ(query_rows(connection, "SELECT count(*) FROM sync_log"),
              std::vector<std::string>{std::to_string(2 * kRounds)})
        << c.label;
  }
}

// The other program adds the folder's job just after this one looked for it and found none: the
// moment the statement that would add it is being prepared.
struct RaceCase {
  const char* label;
  const char* other_album;
  const char* failure;  // empty: the link answers the other program's job
};

int add_the_job_meanwhile(void* other, int action, const char* table, const char*, const char*,
                          const char*) {
  auto* connection = static_cast<sqlite3**>(other);
  if (action == SQLITE_INSERT && *connection != nullptr && std::string(table) == "sync_jobs") {
    sqlite3* writer = *connection;
    *connection = nullptr;  // once
    execute(writer,
            "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) "
            "VALUES ('/race', (SELECT album FROM wanted), 'Other')");
  }
  return SQLITE_OK;
}

TEST(SyncDbTwoPrograms, LinkingAFolderTheOtherProgramLinksMeanwhileFindsItsJob) {
  const RaceCase cases[] = {
      {"same album", "album", ""},
      {"another album", "elsewhere", "Folder /race already has a sync job for album elsewhere"},
  };
  for (const auto& c : cases) {
    OpenDb o;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((o.dir.path() / "tavrin-sync.db").c_str(), &other), SQLITE_OK);
    execute(other, "CREATE TEMP TABLE wanted (album TEXT); INSERT INTO wanted VALUES ('" +
                       std::string(c.other_album) + "')");
    sqlite3* pending = other;
    sqlite3_set_authorizer(o.db.connection_for_tests(), add_the_job_meanwhile, &pending);
    auto linked = o.db.link_job("/race", "album", "Mine");
    sqlite3_set_authorizer(o.db.connection_for_tests(), nullptr, nullptr);
    EXPECT_EQ(pending, nullptr) << c.label << ": the other program never got in";
    if (*c.failure == '\0') {
      EXPECT_TRUE(linked) << c.label << ": " << (linked ? "" : linked.error());
      if (linked) {
        EXPECT_EQ(linked.value().folder_name, "Other") << c.label;
      }
    } else {
      EXPECT_FALSE(linked) << c.label;
      if (!linked) {
        EXPECT_EQ(linked.error(), c.failure) << c.label;
      }
    }
    EXPECT_EQ(o.rows("SELECT count(*) FROM sync_jobs"), std::vector<std::string>{"1"}) << c.label;
    sqlite3_close(other);
  }
}

// A program opens a database of the version before folders were chosen and finds it there; just
// before it begins moving it on, the other program (this version too) opens it and moves it on, and
// an older copy of the program, still running, writes a job past the chooser. The first program
// must not count that job's folder as chosen: the step has been taken.
std::filesystem::path race_dir;
bool race_armed = false;

int take_the_step_meanwhile(void*, int action, const char*, const char*, const char*, const char*) {
  if (action != SQLITE_TRANSACTION || !race_armed) return SQLITE_OK;
  race_armed = false;  // the other program's own connection passes here too
  auto other = SyncDb::open(race_dir);
  if (other) {
    execute(other.value().connection_for_tests(),
            "INSERT INTO sync_jobs (local_path, remote_album_id, folder_name) "
            "VALUES ('/etc', 'x', 'x')");
  }
  return SQLITE_OK;
}

int hook_new_connection(sqlite3* connection, const char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(connection, take_the_step_meanwhile, nullptr);
  return SQLITE_OK;
}

TEST(SyncDbTwoPrograms, AStepTheOtherProgramTakesMeanwhileIsNotTakenAgain) {
  TempDir dir;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tavrin-sync.db").c_str(), &raw), SQLITE_OK);
    execute(raw, fixture_text("sync-db-before-chosen-folders.sql"));
    sqlite3_close(raw);
  }
  race_dir = dir.path();
  race_armed = true;
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(hook_new_connection)), SQLITE_OK);
  auto opened = SyncDb::open(dir.path());
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(hook_new_connection));
  EXPECT_FALSE(race_armed) << "the other program never got in";
  ASSERT_TRUE(opened) << opened.error();
  SyncDb& db = opened.value();
  sqlite3_set_authorizer(db.connection_for_tests(), nullptr, nullptr);
  EXPECT_EQ(db.chosen_folders().value(),
            (std::vector<std::string>{"/home/u/Camera roll", "/home/u/Photos"}));
  EXPECT_EQ(query_rows(db.connection_for_tests(), "PRAGMA user_version"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(query_rows(db.connection_for_tests(), "PRAGMA integrity_check"),
            std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace tavrin
