/*
 * Runs commands by name with JSON arguments and compares the outcome and the exact answer text.
 * Most cases go through an OpenState, whose call operator takes a name and arguments; others use a
 * bare CommandRegistry or a SyncState built without a database. Where add_sync_job is expected to
 * succeed, the test first chooses a folder at or above the path it adds. The later cases cover the
 * read gate, the state lock after a throw, several threads, and two processes writing one database
 * file.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "router_test_support.hpp"
#include "sync_state.hpp"
#include "sync_test_support.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

// In each case the returned state is dereferenced straight away, so a failed open shows through
// has_database() and not through a null result.
TEST(SyncStateOpen, HoldsADatabaseOnlyWhenItOpens) {
  TempDir fresh;
  EXPECT_TRUE(SyncState::open(fresh.path())->has_database());

  TempDir garbage;
  // 2048 bytes of 0x7f lack the header an SQLite file starts with. The name has to be the one
  // open() uses, or a fresh database would be made beside this file and the check would fail.
  garbage.write("tavrin-sync.db", std::string(2048, '\x7f'));
  EXPECT_FALSE(SyncState::open(garbage.path())->has_database());

  TempDir unwritable;  // a directory below a regular file cannot exist, even for root
  unwritable.write("afile");
  EXPECT_FALSE(SyncState::open(unwritable.path() / "afile" / "sub")->has_database());
}

TEST(CommandRegistry, UnknownNamesAreNotFoundAndNamesMatchExactly) {
  OpenState s;
  // One name that is not registered, one that differs only in case, and one with a trailing space:
  // names are neither folded nor trimmed.
  for (const char* name : {"delete_everything", "Scan_Folder", "scan_folder "}) {
    EXPECT_EQ(s(name).outcome, RouteOutcome::unknown_command) << name;
    // The same name goes through both layers: the router reports an outcome, the registry an error
    // text.
    const auto answer = call_and_wait(s.commands.registry(), name, json::object());
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), std::string("Command ") + name + " not found");
  }
}

TEST(CommandRegistry, ARegisteredNameCannotBeTakenTwice) {
  CommandRegistry registry;
  const auto answer_null = [](NoArgs) -> Result<std::string> { return std::string("null"); };
  registry.add("ping", CommandPlace::worker, read_no_args, answer_null);
  // The second add differs in its place, which shows that the name alone decides the clash.
  EXPECT_THROW(registry.add("ping", CommandPlace::main_thread, read_no_args, answer_null),
               std::logic_error);
}

TEST(CommandRegistry, EveryCallIsAnsweredOnceWhateverTheHandlerDoes) {
  CommandRegistry registry;
  // Handlers come in two forms: one returns its Result, the other gets a reply to call, now or
  // later.
  registry.add("twice", CommandPlace::worker, read_no_args, [](NoArgs, const CommandReply& reply) {
    reply(std::string("1"));
    // The first reply wins, so the caller sees "1" and this one has no effect.
    reply(std::string("2"));
  });
  // Returns without replying, so the registry itself has to provide the answer the caller is
  // waiting for.
  registry.add("never", CommandPlace::worker, read_no_args, [](NoArgs, const CommandReply&) {});
  registry.add("later", CommandPlace::own_thread, read_no_args,
               [](NoArgs, const CommandReply& reply) {
                 // The thread takes its own copy of reply because the handler may have returned by
                 // the time it runs. The fallback answer must therefore not be sent merely because
                 // a handler returned without replying.
                 std::thread([reply] { reply(fail("done elsewhere")); }).detach();
               });
  registry.add("throws", CommandPlace::worker, read_no_args,
               [](NoArgs) -> Result<std::string> { throw std::runtime_error("boom"); });

  EXPECT_EQ(call_and_wait(registry, "twice", json::object()).value(), "1");
  EXPECT_EQ(call_and_wait(registry, "never", json::object()).error(),
            "the command ended without an answer");
  EXPECT_EQ(call_and_wait(registry, "later", json::object()).error(), "done elsewhere");
  EXPECT_EQ(call_and_wait(registry, "throws", json::object()).error(),
            "command throws failed unexpectedly: boom");
}

TEST(CommandRegistry, ArgumentsAreCheckedWithoutRunningTheCommand) {
  OpenState s;
  const RegisteredCommand* add = s.commands.registry().find("add_sync_job");
  // ASSERT rather than EXPECT, since the next lines dereference the pointer.
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->check_args(json::object()).error(), missing("localPath", "add_sync_job"));
  EXPECT_TRUE(add->check_args({{"localPath", "/a"}, {"albumId", "b"}, {"folderName", "c"}}));
  // The arguments just checked would have made a job, so an empty list proves that check_args did
  // not run the command.
  EXPECT_EQ(s("get_sync_jobs").text, "[]");
}

TEST(RouteCommand, ReadsArgumentsInTableOrderWithExactTexts) {
  // With several faults the first argument in table order is reported: {"folderName": "n"} lacks
  // albumId too, yet the text names localPath. 1e3 is parsed from text and becomes a floating
  // point value, hence `1000.0`. 9223372036854775808 is one past the largest i64, so the text says
  // "invalid value" and not "invalid type". Arguments that are a list, a string or null count as
  // an object with nothing in it. The read_file path with a quote and a newline passes the
  // argument check and comes back unescaped in the file error.
  const std::vector<ArgumentCase> cases = {
      {"get_sync_log",
       {{"jobId", "12"}},
       args_text("jobId", "get_sync_log", "invalid type: string \"12\", expected i64")},
      {"get_sync_log",
       {{"jobId", 1.5}},
       args_text("jobId", "get_sync_log", "invalid type: floating point `1.5`, expected i64")},
      {"get_sync_log", json::parse(R"({"jobId": 1e3})"),
       args_text("jobId", "get_sync_log", "invalid type: floating point `1000.0`, expected i64")},
      {"get_sync_log", json::parse(R"({"jobId": 9223372036854775808})"),
       args_text("jobId", "get_sync_log",
                 "invalid value: integer `9223372036854775808`, expected i64")},
      {"get_sync_log",
       {{"jobId", nullptr}},
       args_text("jobId", "get_sync_log", "invalid type: null, expected i64")},
      {"get_sync_log",
       {{"jobId", true}},
       args_text("jobId", "get_sync_log", "invalid type: boolean `true`, expected i64")},
      {"get_sync_log", {{"JobId", 1}}, missing("jobId", "get_sync_log")},
      {"get_sync_log",
       {{"jobId", 1}, {"limit", "5"}},
       args_text("limit", "get_sync_log", "invalid type: string \"5\", expected i64")},
      {"get_sync_log",
       {{"jobId", 1}, {"limit", -0.5}},
       args_text("limit", "get_sync_log", "invalid type: floating point `-0.5`, expected i64")},
      {"start_sync", json::object(), missing("jobId", "start_sync")},
      {"remove_sync_job",
       {{"jobId", json::array()}},
       args_text("jobId", "remove_sync_job", "invalid type: sequence, expected i64")},
      {"add_sync_job", json::object(), missing("localPath", "add_sync_job")},
      {"add_sync_job", {{"folderName", "n"}}, missing("localPath", "add_sync_job")},
      {"add_sync_job",
       {{"localPath", "/a"}, {"folderName", "n"}},
       missing("albumId", "add_sync_job")},
      {"add_sync_job",
       {{"localPath", "/a"}, {"albumId", "x"}},
       missing("folderName", "add_sync_job")},
      {"add_sync_job",
       {{"localPath", -1}, {"albumId", "x"}, {"folderName", "n"}},
       args_text("localPath", "add_sync_job", "invalid type: integer `-1`, expected a string")},
      {"add_sync_job",
       {{"localPath", "/a"}, {"albumId", 7}, {"folderName", "n"}},
       args_text("albumId", "add_sync_job", "invalid type: integer `7`, expected a string")},
      {"add_sync_job", json::array({"/a", "x", "n"}), missing("localPath", "add_sync_job")},
      {"add_sync_job", "text", missing("localPath", "add_sync_job")},
      {"add_sync_job", nullptr, missing("localPath", "add_sync_job")},
      {"scan_folder",
       {{"path", true}},
       args_text("path", "scan_folder", "invalid type: boolean `true`, expected a string")},
      {"scan_folder",
       {{"path", nullptr}},
       args_text("path", "scan_folder", "invalid type: null, expected a string")},
      {"read_file",
       {{"path", json::object()}},
       args_text("path", "read_file", "invalid type: map, expected a string")},
      {"read_file",
       {{"path", "a\"b\n"}},
       "Failed to read file a\"b\n: No such file or directory (os error 2)"},
      {"read_file",
       {{"path", 3}},
       args_text("path", "read_file", "invalid type: integer `3`, expected a string")},
      {"read_file", json::object(), missing("path", "read_file")},
  };
  expect_argument_failures(cases);
}

TEST(RouteCommand, IntegerArgumentsAcceptTheWholeSigned64BitRange) {
  OpenState s;
  // The limits are written as JSON text because C++ has no plain literal for the lowest 64-bit
  // value. No log rows exist, so a job id that is accepted answers "[]"; the third case shows that
  // unknown keys are ignored.
  for (const char* args :
       {R"({"jobId": 9223372036854775807})", R"({"jobId": -9223372036854775808})",
        R"({"jobId": 0, "extra": {"ignored": true}})"}) {
    const auto answer = s("get_sync_log", json::parse(args));
    EXPECT_EQ(answer.outcome, RouteOutcome::success) << args << " " << answer.text;
    EXPECT_EQ(answer.text, "[]");
  }
}

TEST(RouteCommand, JobCommandsAnswerCompactRecords) {
  OpenState s;
  // The folder is chosen before the job is added, and matches localPath.
  s.choose("/home/u/Pics");
  const auto added =
      s("add_sync_job",
        {{"localPath", "/home/u/Pics"}, {"albumId", "abc"}, {"folderName", "Pics"}, {"unused", 1}});
  ASSERT_EQ(added.outcome, RouteOutcome::success) << added.text;
  // regex_match has to cover the whole text, so key order and the lack of spaces are checked as
  // well. created_at is a run of digits here, unlike in the list below.
  EXPECT_TRUE(std::regex_match(
      added.text, std::regex(R"(\{"id":1,"local_path":"/home/u/Pics","remote_album_id":"abc",)"
                             R"("remote_folder_id":null,"folder_name":"Pics","status":"idle",)"
                             R"("last_sync_at":null,"created_at":"[0-9]+"\})")))
      << added.text;

  // Only the path repeats; album and folder name differ. The path alone must be unique.
  const auto again =
      s("add_sync_job", {{"localPath", "/home/u/Pics"}, {"albumId", "x"}, {"folderName", "y"}});
  EXPECT_EQ(again.outcome, RouteOutcome::failure);
  EXPECT_EQ(again.text, "Failed to add sync job: UNIQUE constraint failed: sync_jobs.local_path");

  // A command without arguments ignores what it is given, even a plain string. In the list
  // created_at is a date and a time, where {8} covers the eight characters of hh:mm:ss.
  const auto listed = s("get_sync_jobs", "not an object");
  ASSERT_EQ(listed.outcome, RouteOutcome::success);
  EXPECT_TRUE(std::regex_match(
      listed.text,
      std::regex(R"(\[\{"id":1,"local_path":"/home/u/Pics","remote_album_id":"abc",)"
                 R"("remote_folder_id":null,"folder_name":"Pics","status":"idle",)"
                 R"("last_sync_at":null,"created_at":"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}"\}\])")))
      << listed.text;

  // No job has id 99 while 1 exists, and both answer null: removing an unknown job is not an
  // error.
  for (int id : {99, 1}) {
    const auto removed = s("remove_sync_job", {{"jobId", id}});
    EXPECT_EQ(removed.outcome, RouteOutcome::success);
    EXPECT_EQ(removed.text, "null");
  }
  EXPECT_EQ(s("get_sync_jobs").text, "[]");
}

TEST(RouteCommand, LogLimitDefaultsToFifty) {
  OpenState s;
  // Writes 60 rows with details "0" to "59" and stops at the first that fails. Job 4 does not
  // exist; log rows can be written without it.
  ASSERT_TRUE(s.state->with_database([](SyncDb& db) -> Result<void> {
    for (int i = 0; i < 60; ++i) {
      auto added = db.add_log(4, "scan", std::nullopt, std::to_string(i));
      if (!added) return added;
    }
    return {};
  }));
  struct Case {
    json args;
    std::size_t count;
  };
  // A null limit counts as absent and gives 50 of the 60 rows. 0 gives none, and -1 lifts the cap
  // and gives all 60.
  const std::vector<Case> cases = {
      {{{"jobId", 4}}, 50},
      {{{"jobId", 4}, {"limit", nullptr}}, 50},
      {{{"jobId", 4}, {"limit", 0}}, 0},
      {{{"jobId", 4}, {"limit", 3}}, 3},
      {{{"jobId", 4}, {"limit", -1}}, 60},
  };
  for (const auto& c : cases) {
    const auto answer = s("get_sync_log", c.args);
    ASSERT_EQ(answer.outcome, RouteOutcome::success) << answer.text;
    const auto parsed = json::parse(answer.text);
    EXPECT_EQ(parsed.size(), c.count) << c.args.dump();
    // Limit 0 leaves the list empty, and indexing an empty const list is undefined. Otherwise the
    // newest row, "59", comes first even when the list is cut short.
    if (!parsed.empty()) {
      EXPECT_EQ(parsed[0]["details"], "59");
    }
  }
}

TEST(RouteCommand, FileCommandsWorkWithoutADatabase) {
  SyncState state(std::nullopt);
  TempDir dir;
  dir.write("sub/a.png", "ab");
  dir.write("abc.txt", "abc");

  const auto jobs = call(state, "get_sync_jobs", json::object());
  EXPECT_EQ(jobs.outcome, RouteOutcome::failure);
  EXPECT_EQ(jobs.text, "Database not initialized");
  for (const char* command : {"add_sync_job", "remove_sync_job", "get_sync_log", "start_sync"}) {
    // One object holds the keys of all four commands. Extra keys are ignored, so each call passes
    // its argument check and gets as far as the missing database.
    json args = {{"localPath", "/a"}, {"albumId", "b"}, {"folderName", "c"}, {"jobId", 1}};
    EXPECT_EQ(call(state, command, args).text, "Database not initialized") << command;
  }
  // Argument failures come first.
  EXPECT_EQ(call(state, "start_sync", json::object()).text, missing("jobId", "start_sync"));

  const auto scanned = call(state, "scan_folder", {{"path", dir.str()}});
  ASSERT_EQ(scanned.outcome, RouteOutcome::success) << scanned.text;
  // The modification time can't be known beforehand, so it is taken from the answer and put back
  // into the expected text. Comparing the whole text also shows that abc.txt is left out of the
  // scan and that size is the two bytes of "ab".
  const auto file = json::parse(scanned.text).at(0);
  EXPECT_EQ(scanned.text, "[{\"path\":\"" + dir.str() +
                              "/sub/a.png\",\"filename\":\"a.png\","
                              "\"relative_dir\":\"sub\",\"modified_at\":\"" +
                              file["modified_at"].get<std::string>() + "\",\"size\":2}]");

  const auto read = call(state, "read_file", {{"path", dir.str() + "/abc.txt"}});
  EXPECT_EQ(read.outcome, RouteOutcome::success);
  // The content is a list of byte values: "abc" gives 97, 98, 99.
  EXPECT_EQ(read.text, "[97,98,99]");

  const auto missing_dir = call(state, "scan_folder", {{"path", dir.str() + "/nope"}});
  EXPECT_EQ(missing_dir.outcome, RouteOutcome::failure);
  EXPECT_EQ(missing_dir.text, "Directory does not exist: " + dir.str() + "/nope");
}

TEST(RouteCommand, ReadFileCallsBeyondTheLimitWaitForAFreeSlot) {
  TempDir dir;
  dir.write("abc.txt", "abc");
  SyncState state{std::nullopt};
  Commands commands(state);
  auto& gate = commands.reads();
  std::vector<std::unique_ptr<CountingGate::Pass>> held;
  // Takes every slot, so the next read has to wait. Each Pass is held through a pointer so that
  // one can be released on its own.
  for (std::size_t i = 0; i < kReadsAtOnce; ++i) {
    held.push_back(std::make_unique<CountingGate::Pass>(gate.enter()));
  }

  // Runs on another thread because the call blocks until a Pass is given up.
  auto read = std::async(std::launch::async, [&] {
    return commands("read_file", {{"path", dir.str() + "/abc.txt"}});
  });
  while (gate.waiting() == 0) std::this_thread::yield();
  // Once the gate counts a waiter the read can't finish while all slots are held, so a zero
  // timeout is enough and no sleep is needed.
  EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // Destroying one Pass frees a slot. This has to come before get(), which would otherwise wait
  // forever.
  held.pop_back();
  const auto answer = read.get();
  EXPECT_EQ(answer.outcome, RouteOutcome::success);
  EXPECT_EQ(answer.text, "[97,98,99]");
}

TEST(RouteCommand, StartSyncAnswersItsResult) {
  OpenState s;
  TempDir folder;
  // One image in a subfolder and one at the top, so a scanned count of 2 shows that the scan goes
  // into subfolders.
  folder.write("x/1.jpg");
  folder.write("2.webp");
  s.choose(folder.str());
  ASSERT_EQ(s("add_sync_job", {{"localPath", folder.str()}, {"albumId", "a"}, {"folderName", "f"}})
                .outcome,
            RouteOutcome::success);
  const auto answer = s("start_sync", {{"jobId", 1}});
  EXPECT_EQ(answer.outcome, RouteOutcome::success);
  EXPECT_EQ(answer.text,
            "{\"job_id\":1,\"scanned\":2,\"uploaded\":0,\"skipped\":0,\"errors\":0,"
            "\"messages\":[\"Scanned 2 files. Use upload API to sync.\"]}");
  const auto missing_job = s("start_sync", {{"jobId", 5}});
  EXPECT_EQ(missing_job.outcome, RouteOutcome::failure);
  EXPECT_EQ(missing_job.text, "Job not found");
  // The failed start still left one "start" row under id 5, although no such job exists.
  const auto log = json::parse(s("get_sync_log", {{"jobId", 5}}).text);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["action"], "start");
}

// A database command of a test's own, registered beside the program's.
void add_database_command(OpenState& s, const char* name,
                          std::function<Result<std::string>(SyncDb&)> body) {
  // The body runs inside with_database, so an exception from it passes through the state lock
  // before the registry turns it into text. The handler keeps a reference to s and may only be
  // called while s exists.
  s.commands.registry().add(
      name, CommandPlace::worker, read_no_args,
      [&s, body = std::move(body)](NoArgs) { return s.state->with_database(body); });
}

TEST(RouteCommand, ABodyThatThrowsBreaksTheStateLockForGood) {
  OpenState s;
  s.choose("/a");
  // Job 1 exists, so the failures below can't come from a missing job.
  ASSERT_EQ(s("add_sync_job", {{"localPath", "/a"}, {"albumId", "b"}, {"folderName", "c"}}).outcome,
            RouteOutcome::success);

  add_database_command(s, "explode",
                       [](SyncDb&) -> Result<std::string> { throw std::runtime_error("kaput"); });
  const auto exploded = s("explode");
  EXPECT_EQ(exploded.outcome, RouteOutcome::failure);
  // The caller of the throwing command still gets the exception's own text; only later database
  // commands see the poisoned lock.
  EXPECT_EQ(exploded.text, "command explode failed unexpectedly: kaput");
  EXPECT_TRUE(s.state->lock_broken());

  // All four share one argument object that is valid for each of them, so the answer comes from
  // the lock and not from an argument check.
  for (const char* command : {"get_sync_jobs", "remove_sync_job", "get_sync_log", "start_sync"}) {
    const auto answer = s(command, {{"jobId", 1}});
    EXPECT_EQ(answer.outcome, RouteOutcome::failure) << command;
    EXPECT_EQ(answer.text, "poisoned lock: another task failed inside") << command;
  }
  // Still no lock for argument failures or the file commands.
  EXPECT_EQ(s("get_sync_log").text, missing("jobId", "get_sync_log"));
  EXPECT_EQ(s("scan_folder", {{"path", s.dir.str()}}).outcome, RouteOutcome::success);
}

TEST(RouteCommand, ABodyThatSucceedsOrFailsLeavesTheLockWhole) {
  OpenState s;
  add_database_command(s, "fine", [](SyncDb&) -> Result<std::string> { return std::string("1"); });
  // A failure that is returned is an ordinary result: its text is passed on as it is, and only a
  // throw breaks the lock.
  add_database_command(s, "refused", [](SyncDb&) -> Result<std::string> { return fail("nope"); });
  const auto fine = s("fine");
  EXPECT_EQ(fine.outcome, RouteOutcome::success);
  EXPECT_EQ(fine.text, "1");
  const auto refused = s("refused");
  EXPECT_EQ(refused.outcome, RouteOutcome::failure);
  EXPECT_EQ(refused.text, "nope");
  EXPECT_FALSE(s.state->lock_broken());
}

TEST(RouteCommand, CallsFromSeveralThreadsAllArrive) {
  OpenState s;
  // Covers all paths used below, such as /t/0/0 and /t/3/24.
  s.choose("/t");
  constexpr int kThreads = 4;
  constexpr int kJobsEach = 25;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobsEach; ++i) {
        // Thread and loop numbers make each path different, since a repeated path would be
        // refused.
        const std::string path = "/t/" + std::to_string(t) + "/" + std::to_string(i);
        if (s("add_sync_job", {{"localPath", path}, {"albumId", "a"}, {"folderName", "f"}})
                .outcome != RouteOutcome::success) {
          ++failures[t];
        }
        if (s("get_sync_jobs").outcome != RouteOutcome::success) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0);
  // 4 threads with 25 jobs each must leave 100 jobs.
  EXPECT_EQ(json::parse(s("get_sync_jobs").text).size(), std::size_t{kThreads} * kJobsEach);
}

TEST(SyncDbProcesses, TwoProcessesWritingTheSameFileLoseNothing) {
  TempDir dir;
  ASSERT_TRUE(SyncState::open(dir.path())->has_database());  // create the tables first
  constexpr int kEach = 40;
  // Runs once in each process and opens its own state after the fork, because an SQLite connection
  // must not be carried across one. It counts failures instead of asserting, since a failed
  // assertion in the child would not reach the parent's test result.
  auto work = [&](const std::string& tag) {
    auto state = SyncState::open(dir.path());
    ChosenFolders(*state).choose("/" + tag).ok();
    int failures = 0;
    for (int i = 0; i < kEach; ++i) {
      const auto added = call(*state, "add_sync_job",
                              {{"localPath", "/" + tag + "/" + std::to_string(i)},
                               {"albumId", tag},
                               {"folderName", "f"}});
      if (added.outcome != RouteOutcome::success) ++failures;
      // The tag is stored as the action, so the rows of each process can be counted apart at the
      // end.
      if (!state->with_database(
              [&](SyncDb& db) { return db.add_log(i, tag, std::nullopt, std::nullopt); })) {
        ++failures;
      }
    }
    return failures;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips destructors and exit handlers, so the child does not clean up objects it shares by
  // copy with the parent, dir among them. The exit status carries its result back.
  if (child == 0) _exit(work("child") == 0 ? 0 : 1);
  // The parent works before it waits, so both processes write during the same period.
  const int parent_failures = work("parent");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status only has a meaning after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(parent_failures, 0);

  auto db = OpenDb::open_in(dir);
  // Counting stored rows catches writes that were reported as successful but lost. Each row is its
  // columns joined by "|", and the ordering puts child before parent.
  EXPECT_EQ(query_rows(db.connection_for_tests(),
                       "SELECT remote_album_id, count(*) FROM sync_jobs GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"child|40", "parent|40"}));
  EXPECT_EQ(query_rows(db.connection_for_tests(),
                       "SELECT action, count(*) FROM sync_log GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"child|40", "parent|40"}));
}

}  // namespace
}  // namespace tavrin
