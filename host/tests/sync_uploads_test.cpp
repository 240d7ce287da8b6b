/*
 * Checks how an upload run judges answers, sends files side by side, retries, writes records and
 * tells its news: first on single runs, then on the set of runs, and last through the commands.
 * The run tests put a blocking lambda per file behind the transfers interface, so each test
 * scripts how its files end and steers the order of events with gates, counters and mutexes. A run
 * built directly needs begin_sending before it sends, while one from SyncUploadRuns::start needs
 * no such call. Both then take files through add, whose flag says the list is complete, and are
 * read with next until the news says done. State that the lambdas capture is declared before the
 * run, because the send threads use it until the transfers join them.
 */
#include "sync_uploads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge_places.hpp"
#include "router_test_support.hpp"
#include "sync_upload_commands.hpp"

namespace tavrin {
namespace {

using json = nlohmann::json;

// Nothing has to exist on disk: the scripted sends receive this struct and look at its filename at
// most. For "a.png" the path is /photos/a.png and the size 10. The record tests compare path, size
// and time with these same values.
SyncUploadFile file_named(const std::string& name) {
  return {"/photos/" + name, name, "album", "2026-01-01T00:00:00Z", 10};
}

// The order of the names matters, because a run numbers files in the order they are added. In a
// first add, names[0] is told as index 0, and a later add continues the count.
std::vector<SyncUploadFile> files_named(const std::vector<std::string>& names) {
  std::vector<SyncUploadFile> files;
  files.reserve(names.size());
  for (const auto& name : names) files.push_back(file_named(name));
  return files;
}

// Holds one reference to the cancellable and drops it at the end of the scope. Copying is deleted
// because two owners would drop the same reference twice. The default constructor has to be
// spelled out, since declaring a copy constructor, even a deleted one, suppresses the implicit
// one.
struct OwnedCancellable {
  GCancellable* handle = g_cancellable_new();
  ~OwnedCancellable() { g_object_unref(handle); }
  OwnedCancellable() = default;
  OwnedCancellable(const OwnedCancellable&) = delete;
  OwnedCancellable& operator=(const OwnedCancellable&) = delete;
};

// A run's transfers made of a blocking send per file, each on a thread of its own: the form in
// which a test's sends are easiest to write. A cancel cancels what the sends are given.
class ThreadedTransfers final : public UploadTransfers {
 public:
  using Send = std::function<UploadVerdict(const SyncUploadFile&, GCancellable*)>;

  explicit ThreadedTransfers(Send send) : send_(std::move(send)) {}
  ThreadedTransfers(const ThreadedTransfers&) = delete;
  ThreadedTransfers& operator=(const ThreadedTransfers&) = delete;
  // The threads use the members, and destroying a std::thread that is still joinable ends the
  // process, so cancel_all joins them first. A send held at a Gate does not watch the cancel: the
  // test has to open the gate before the transfers are destroyed, or the join waits forever.
  ~ThreadedTransfers() override {
    (void)cancel_all();
    g_object_unref(cancel_);
  }

  // Returns at once. The closure copies the file because the reference need not outlive this call.
  // A retried file comes here again under its old index and gets a new thread, and finished
  // threads stay in threads_ until cancel_all joins them. threads_ has no lock, so begin and
  // cancel_all must not overlap.
  void begin(std::size_t index, const SyncUploadFile& file) override {
    threads_.emplace_back([this, index, file] {
      // The send runs without the mutex. Holding it here would let one blocked send keep the
      // others from handing in their verdicts and would stall wait and wake as well.
      auto verdict = send_(file, cancel_);
      {
        const std::lock_guard lock(mutex_);
        ended_.push_back({index, std::move(verdict)});
      }
      changed_.notify_all();
    });
  }

  // Returns as soon as one file has ended or wake was called, and otherwise when the time is up,
  // so the list can be empty.
  std::vector<Ended> wait(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return !ended_.empty() || woken_; });
    // The flag is cleared under the same lock that tested it. A wake that came before this wait is
    // therefore not lost but makes it return at once, and several wakes before one wait count as
    // one.
    woken_ = false;
    // Takes the whole list and leaves an empty one, so an end is handed out once, either here or
    // by cancel_all.
    return std::exchange(ended_, {});
  }

  void wake() override {
    {
      // The flag changes under the mutex that wait tests it with. Without the lock, the notify
      // could fall between that test and the sleep, and the wake would go unnoticed until the
      // timeout.
      const std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_all();
  }

  // Without a hook the answer is nullopt, which means that no listing could be had. That differs
  // from an empty list, which would say that the service holds no images.
  std::optional<std::vector<ListedImage>> newest_images(std::size_t count) override {
    return newest ? newest(count) : std::nullopt;
  }
  // To be set before the transfers are handed to a run, because it is read without a lock.
  std::function<std::optional<std::vector<ListedImage>>(std::size_t)> newest;

  std::vector<Ended> cancel_all() override {
    // This is the transfers' own cancellable, not the one the run was given. It stays cancelled
    // afterwards, so sends begun later would see a cancel from their start.
    g_cancellable_cancel(cancel_);
    // The join comes before the lock: an ending thread needs the mutex to store its verdict, and
    // waiting for it with the mutex held would deadlock. Once all are joined, ended_ holds what no
    // wait has collected, including the verdicts of the sends just cancelled.
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    const std::lock_guard lock(mutex_);
    return std::exchange(ended_, {});
  }

 private:
  Send send_;
  GCancellable* cancel_ = g_cancellable_new();
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Ended> ended_;
  bool woken_ = false;
};

// Enough for a test that scripts sends alone. One that also answers look-ups has to make
// ThreadedTransfers itself, because `newest` cannot be reached through the returned base type.
std::unique_ptr<UploadTransfers> threaded(ThreadedTransfers::Send send) {
  return std::make_unique<ThreadedTransfers>(std::move(send));
}

// Every piece of news until the run is done, in order.
std::vector<SyncUploadEnd> all_ends(SyncUploadRun& run) {
  std::vector<SyncUploadEnd> ends;
  for (;;) {
    auto news = run.next();
    // The ends are collected before done is looked at, so that ends arriving with the last news
    // are kept. A run whose list was never completed does not get done, and this loop would keep
    // waiting.
    for (auto& end : news.ended) ends.push_back(std::move(end));
    if (news.done) return ends;
  }
}

UploadVerdict uploaded(const std::string& name) {
  return {UploadVerdict::Kind::uploaded, name, {}, std::nullopt};
}

// A gate that sends wait at until the test opens it.
class Gate {
 public:
  // The gate does not close again, so it makes no difference whether a send reaches it before or
  // after it is opened. The flag is what counts: a notify alone would be missed by a send that
  // comes later, and the predicate in wait also covers spurious wake-ups.
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A run's record writer that writes the outcomes one by one through `one`.
SyncUploadRun::Record each_record(std::function<Result<void>(const FileOutcome&)> one) {
  // Gives back one result per outcome in the same order, which is how a failed write is matched to
  // its file. If the second of three writes fails, the second result alone carries the error.
  return [one = std::move(one)](std::span<const FileOutcome> outcomes) {
    std::vector<Result<void>> results;
    results.reserve(outcomes.size());
    for (const auto& outcome : outcomes) results.push_back(one(outcome));
    return results;
  };
}

// The rules behind the table: a code of 200, as a number or as text, means uploaded even if no
// usable name came with it. Another code in a files record means refused, with the status as the
// reason. An answer without a files object is a failure, not a refusal.
TEST(SyncUploadVerdict, JudgesAnAnswerTheWayThePageReadsIt) {
  using Kind = UploadVerdict::Kind;
  struct Case {
    const char* label;
    json answer;
    Kind kind;
    std::optional<std::string> image;
    std::string reason;
  };
  // The name is kept as text, so 42 and 42.0 both give "42", and an empty name counts as none. A
  // status becomes one line: "Quota\nreached\r\n" gives "Quota reached", and one that is blank
  // after that falls back to "unknown error". 200.5 must not be cut down to 200, so it is refused.
  const std::vector<Case> cases = {
      {"code 200",
       {{"files", {{"code", 200}, {"name", "abc"}, {"url", "https://i/abc"}}}},
       Kind::uploaded,
       "abc",
       ""},
      {"code \"200\"", {{"files", {{"code", "200"}, {"name", "abc"}}}}, Kind::uploaded, "abc", ""},
      {"numeric name", {{"files", {{"code", 200}, {"name", 42}}}}, Kind::uploaded, "42", ""},
      {"whole number written with a fraction",
       {{"files", {{"code", 200}, {"name", 42.0}}}},
       Kind::uploaded,
       "42",
       ""},
      {"no name", {{"files", {{"code", 200}}}}, Kind::uploaded, std::nullopt, ""},
      {"empty name", {{"files", {{"code", 200}, {"name", ""}}}}, Kind::uploaded, std::nullopt, ""},
      {"refused with a status",
       {{"files", {{"code", 403}, {"status", "Quota reached"}}}},
       Kind::refused,
       std::nullopt,
       "Quota reached"},
      {"refused with a status over several lines",
       {{"files", {{"code", 403}, {"status", "Quota\nreached\r\n"}}}},
       Kind::refused,
       std::nullopt,
       "Quota reached"},
      {"refused with a status that is only white space",
       {{"files", {{"code", 403}, {"status", " \n "}}}},
       Kind::refused,
       std::nullopt,
       "unknown error"},
      {"refused without a status",
       {{"files", {{"code", 500}}}},
       Kind::refused,
       std::nullopt,
       "unknown error"},
      {"refused with an empty status",
       {{"files", {{"code", "500"}, {"status", ""}}}},
       Kind::refused,
       std::nullopt,
       "unknown error"},
      {"code 200.5", {{"files", {{"code", 200.5}}}}, Kind::refused, std::nullopt, "unknown error"},
      {"no files record",
       {{"status", "ok"}},
       Kind::failed,
       std::nullopt,
       "The answer holds no files record"},
      {"files is a list",
       {{"files", json::array()}},
       Kind::failed,
       std::nullopt,
       "The answer holds no files record"},
      {"not an object", json::array({1, 2}), Kind::failed, std::nullopt,
       "The answer holds no files record"},
  };
  for (const auto& c : cases) {
    const UploadVerdict verdict = verdict_of_answer(c.answer);
    EXPECT_EQ(verdict.kind, c.kind) << c.label;
    EXPECT_EQ(verdict.image, c.image) << c.label;
    EXPECT_EQ(verdict.reason, c.reason) << c.label;
  }
}

// A cancelled file yields no outcome at all, so no record claims anything about it. An unreadable
// file is recorded as failed like any other failure, and a duplicate is recorded as synced under
// the id of the earlier image.
TEST(SyncUploadVerdict, TheRecordKeepsTheImageOrTheReasonTheLogShows) {
  using Kind = UploadVerdict::Kind;
  struct Case {
    UploadVerdict verdict;
    std::optional<std::string> status;  // nullopt: nothing is recorded
    std::optional<std::string> remote_id;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {uploaded("abc"), "synced", "abc", std::nullopt},
      {{Kind::uploaded, std::nullopt, {}, std::nullopt}, "synced", std::nullopt, std::nullopt},
      {{Kind::refused, std::nullopt, "Quota reached", std::nullopt},
       "failed",
       std::nullopt,
       "Quota reached"},
      {UploadVerdict::failed("Upload failed"), "failed", std::nullopt, "Upload failed"},
      {UploadVerdict::unreadable("Failed to read file /x: No such file or directory"), "failed",
       std::nullopt, "Failed to read file /x: No such file or directory"},
      {UploadVerdict::cancelled(), std::nullopt, std::nullopt, std::nullopt},
      // Not sent again: the copy sent before stands for it.
      {UploadVerdict::duplicate("img-first", "c0ffee"), "synced", "img-first", std::nullopt},
  };
  const SyncUploadFile file = file_named("a.png");
  for (const auto& c : cases) {
    const auto outcome = outcome_of_upload(file, c.verdict);
    const std::string label = c.status.value_or("cancelled") + " " + c.error.value_or("");
    // An assertion rather than an expectation, because the lines below dereference both optionals.
    // A cancelled case passes here with both empty and then leaves the loop body.
    ASSERT_EQ(outcome.has_value(), c.status.has_value()) << label;
    if (!outcome) continue;
    EXPECT_EQ(outcome->status, *c.status) << label;
    EXPECT_EQ(outcome->remote_image_id, c.remote_id) << label;
    EXPECT_EQ(outcome->error_message, c.error) << label;
    EXPECT_EQ(outcome->path, file.path) << label;
    EXPECT_EQ(outcome->size, file.size) << label;
    EXPECT_EQ(outcome->modified_at, file.modified_at) << label;
  }
}

// The text is compared whole, so the order of the keys and the absence of a key count too. An
// upload without an image says null, recordFailure appears only where a record failed, and a
// cancelled end has neither reason nor notice.
TEST(SyncUploadVerdict, NewsTellsEachEndInTheFormThePageFormatsItsLineFrom) {
  using Kind = UploadVerdict::Kind;
  SyncUploadNews news;
  news.ended = {
      {0, uploaded("abc"), std::nullopt},
      {1, {Kind::uploaded, std::nullopt, {}, std::nullopt}, "disk I/O error"},
      {2, {Kind::refused, std::nullopt, "Duplicated \"upload\"", std::nullopt}, std::nullopt},
      {3, UploadVerdict::failed("Upload failed"), std::nullopt},
      {4, UploadVerdict::unreadable("Failed to read file /p/a.png: Is a directory (os error 21)"),
       std::nullopt},
      {5, UploadVerdict::cancelled(), std::nullopt},
  };
  // A notice goes with the line of a file that was sent, never with one that was cancelled.
  UploadVerdict noticed = uploaded("def");
  noticed.notice = "it could not be read as a PNG image";
  UploadVerdict cancelled = UploadVerdict::cancelled();
  cancelled.notice = "unseen";
  news.ended.push_back({8, noticed, std::nullopt});
  news.ended.push_back({9, cancelled, std::nullopt});
  news.ended.push_back({10, UploadVerdict::duplicate("img-1", "c0ffee"), std::nullopt});
  // Files 6 and 7 are still on their way: they are listed as running and missing from the ended
  // list, which is why its indices jump from 5 to 8.
  news.running = {6, 7};
  EXPECT_EQ(sync_upload_news_json(news),
            R"({"ended":[{"index":0,"outcome":"uploaded","image":"abc"},)"
            R"({"index":1,"outcome":"uploaded","image":null,"recordFailure":"disk I/O error"},)"
            R"({"index":2,"outcome":"refused","reason":"Duplicated \"upload\""},)"
            R"({"index":3,"outcome":"failed","reason":"Upload failed"},)"
            R"({"index":4,"outcome":"unreadable",)"
            R"x("reason":"Failed to read file /p/a.png: Is a directory (os error 21)"},)x"
            R"({"index":5,"outcome":"cancelled"},)"
            R"({"index":8,"outcome":"uploaded","image":"def",)"
            R"("notice":"it could not be read as a PNG image"},)"
            R"({"index":9,"outcome":"cancelled"},)"
            R"({"index":10,"outcome":"duplicate","image":"img-1"}],"running":[6,7],"done":false})");
  // With no retry to tell, the retries key is left out instead of being written as an empty list.
  EXPECT_EQ(sync_upload_news_json(SyncUploadNews{{}, {}, true, {}}),
            R"({"ended":[],"running":[],"done":true})");
  // A wait is told in whole seconds: 1499 milliseconds appear as 1.
  EXPECT_EQ(sync_upload_news_json(
                SyncUploadNews{{}, {3}, false, {{3, std::chrono::milliseconds(1499), "HTTP 503"}}}),
            R"({"ended":[],"running":[3],"done":false,)"
            R"("retries":[{"index":3,"seconds":1,"reason":"HTTP 503"}]})");
}

TEST(SyncUploadRun, SendsEveryFileOnceWithNoMoreInFlightThanItsWorkers) {
  OwnedCancellable cancellable;
  std::atomic<int> in_flight = 0;
  std::atomic<int> most_in_flight = 0;
  std::mutex recorded_mutex;
  std::vector<std::string> recorded;
  std::vector<std::string> names;
  names.reserve(40);
  for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(i) + ".png");
  {
    // The run lives in a block of its own, so it has gone out of scope before `recorded` is read
    // below without its mutex.
    SyncUploadRun run(3, cancellable.handle,
                      threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                        // Raises the maximum without a lock. If another thread changed it first,
                        // the exchange fails and reloads `seen`. With now at 3 and seen at 1,
                        // either 3 is stored, or another thread has just stored 3, seen becomes 3
                        // and the loop ends.
                        const int now = ++in_flight;
                        int seen = most_in_flight;
                        while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
                        }
                        // Gives other sends a chance to overlap with this one while it is counted,
                        // so that a run exceeding its three places has an opportunity to show it.
                        std::this_thread::yield();
                        --in_flight;
                        return uploaded("id-" + file.filename);
                      }),
                      each_record([&](const FileOutcome& outcome) -> Result<void> {
                        const std::lock_guard lock(recorded_mutex);
                        recorded.push_back(outcome.filename + " " + outcome.status + " " +
                                           outcome.remote_image_id.value_or("-"));
                        return {};
                      }));
    ASSERT_TRUE(run.begin_sending());
    ASSERT_TRUE(run.add(files_named(names), true));
    const auto ends = all_ends(run);
    // Forty ends, forty different indices and a greatest index of 39 together prove that each file
    // from 0 to 39 ended exactly once, in whatever order.
    std::set<std::size_t> indices;
    for (const auto& end : ends) {
      EXPECT_EQ(end.verdict.kind, UploadVerdict::Kind::uploaded) << end.index;
      EXPECT_FALSE(end.record_failure) << end.index;
      indices.insert(end.index);
    }
    EXPECT_EQ(ends.size(), names.size());
    EXPECT_EQ(indices.size(), names.size());
    EXPECT_EQ(*indices.rbegin(), names.size() - 1);
  }
  EXPECT_LE(most_in_flight.load(), 3);
  ASSERT_EQ(recorded.size(), names.size());
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded.front(), "f0.png synced id-f0.png");
}

TEST(SyncUploadRun, ASlowFileHoldsUpNoOtherAndTheRecordComesWithItsAnswer) {
  OwnedCancellable cancellable;
  Gate slow_may_end;
  std::mutex recorded_mutex;
  std::vector<std::string> recorded;
  SyncUploadRun run(2, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      // The slow file occupies one of the two places until the gate opens, so the
                      // other four have to pass one after another through the remaining place.
                      if (file.filename == "slow.png") slow_may_end.wait();
                      if (file.filename == "bad.png") return UploadVerdict::failed("Upload failed");
                      return uploaded(file.filename);
                    }),
                    each_record([&](const FileOutcome& outcome) -> Result<void> {
                      const std::lock_guard lock(recorded_mutex);
                      recorded.push_back(outcome.filename);
                      if (outcome.filename == "c.png") return fail("disk I/O error");
                      return {};
                    }));
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(files_named({"slow.png", "a.png", "bad.png", "c.png", "d.png"}), true));

  // Everything but the slow file ends on the other worker while the slow one is held.
  std::vector<SyncUploadEnd> ends;
  while (ends.size() < 4) {
    auto news = run.next();
    ASSERT_FALSE(news.done);
    for (auto& end : news.ended) ends.push_back(std::move(end));
  }
  {
    // The count can be checked without waiting, because an end is told after its record has been
    // written. Four ends told therefore mean four calls of the writer, the failed one for c.png
    // included.
    const std::lock_guard lock(recorded_mutex);
    EXPECT_EQ(recorded.size(), 4U) << "each record is written when its file ends";
  }
  // News comes in the order in which the files end, which the test does not fix, so the ends are
  // sorted by index before they are compared.
  std::sort(ends.begin(), ends.end(),
            [](const SyncUploadEnd& a, const SyncUploadEnd& b) { return a.index < b.index; });
  EXPECT_EQ(ends[0].index, 1U);
  EXPECT_EQ(ends[0].verdict.kind, UploadVerdict::Kind::uploaded);
  EXPECT_EQ(ends[1].index, 2U);
  EXPECT_EQ(ends[1].verdict.kind, UploadVerdict::Kind::failed);
  EXPECT_EQ(ends[1].verdict.reason, "Upload failed");
  EXPECT_FALSE(ends[1].record_failure) << "a failure is recorded as one";
  EXPECT_EQ(ends[2].index, 3U);
  EXPECT_EQ(ends[2].verdict.kind, UploadVerdict::Kind::uploaded);
  // A record that could not be written does not change the verdict: the image is at the service,
  // so the file stays uploaded and carries the disk error beside it.
  EXPECT_EQ(ends[2].record_failure, "disk I/O error");

  // Has to happen before the run is destroyed as well, because the slow send waits at the gate
  // without watching for a cancel.
  slow_may_end.open();
  const auto rest = all_ends(run);
  ASSERT_EQ(rest.size(), 1U);
  EXPECT_EQ(rest[0].index, 0U);
  EXPECT_EQ(rest[0].verdict.kind, UploadVerdict::Kind::uploaded);
}

TEST(SyncUploadRun, FilesThatEndWhileRecordsAreWrittenShareTheNextWrite) {
  OwnedCancellable cancellable;
  Gate first_write_may_end;
  std::atomic<int> sent = 0;
  std::mutex writes_mutex;
  std::vector<std::vector<std::string>> writes;
  SyncUploadRun run(4, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      // The first file ends alone; the others only once its record is being
                      // written.
                      if (file.filename != "a.png") {
                        // The lock lasts for one turn of the loop, so it is free between two looks
                        // and the record writer can get in to add its entry.
                        while (true) {
                          const std::lock_guard lock(writes_mutex);
                          if (!writes.empty()) break;
                        }
                      }
                      ++sent;
                      return uploaded(file.filename);
                    }),
                    [&](std::span<const FileOutcome> outcomes) {
                      std::vector<std::string> names;
                      std::vector<Result<void>> results;
                      for (const auto& outcome : outcomes) {
                        names.push_back(outcome.filename);
                        // Only e.png, index 4, fails. The check on the ends then shows that a
                        // failure inside a shared write reaches its own file and none of the
                        // others in the batch.
                        results.push_back(outcome.filename == "e.png"
                                              ? Result<void>(fail("disk full"))
                                              : Result<void>());
                      }
                      bool first = false;
                      {
                        const std::lock_guard lock(writes_mutex);
                        writes.push_back(names);
                        first = writes.size() == 1;
                      }
                      // Waits after writes_mutex has been released. The sends beside the first
                      // file need that mutex to see that the write has begun. If it were held here
                      // they could not end, `sent` would stay below four, and the gate would never
                      // be opened.
                      if (first) first_write_may_end.wait();
                      return results;
                    });
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(files_named({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png",
                                   "h.png", "i.png"}),
                      true));
  // The first file holds its place until its record is written, so the three sent beside it are
  // all that can end meanwhile.
  while (sent < 4) std::this_thread::yield();
  first_write_may_end.open();
  const auto ends = all_ends(run);
  ASSERT_EQ(ends.size(), 9U);
  EXPECT_EQ(ends.front().index, 0U) << "a file is told as ended once its record is written";
  for (const auto& end : ends) {
    EXPECT_EQ(end.record_failure.has_value(), end.index == 4) << end.index;
  }
  const std::lock_guard lock(writes_mutex);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0], std::vector<std::string>{"a.png"});
  // The multiset keeps repeats and the set below drops them. Nine entries in both means that each
  // of the nine names was written exactly once, while a set alone would hide a second write.
  std::multiset<std::string> written;
  for (const auto& write : writes) written.insert(write.begin(), write.end());
  EXPECT_EQ(written.size(), 9U) << "each record is written once";
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), 9U);
  // A worker may still be between its send and handing the file over when the write is let go,
  // so the eight may take more than one write, but never one each.
  EXPECT_LT(writes.size(), 9U) << "the files that ended meanwhile share writes";
}

TEST(SyncUploadRun, AFileWaitingForItsRecordKeepsItsPlace) {
  // A run cut short sends again every file it has no record of: those must never be more than
  // the files that go at once, however long a record takes to be written.
  OwnedCancellable cancellable;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int recorded = 0;
  int most_unrecorded = 0;
  bool first_write = true;
  SyncUploadRun run(2, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      {
                        const std::lock_guard lock(mutex);
                        ++started;
                        // Started minus recorded is the number of files sent without a record at
                        // this moment. With two places, a and b bring it to 2, and c may start
                        // only after a record: 3 started minus 1 recorded is 2 again. A place
                        // freed too early would give 3 minus 0.
                        most_unrecorded = std::max(most_unrecorded, started - recorded);
                      }
                      changed.notify_all();
                      return uploaded(file.filename);
                    }),
                    [&](std::span<const FileOutcome> outcomes) {
                      std::unique_lock lock(mutex);
                      if (std::exchange(first_write, false)) {
                        // Long enough for a run that starts a file in a place still held to
                        // show it; a run that keeps the places waits it out.
                        changed.wait_for(lock, std::chrono::milliseconds(300),
                                         [&] { return started > 2; });
                      }
                      recorded += static_cast<int>(outcomes.size());
                      // Default results count as success, one for each outcome.
                      return std::vector<Result<void>>(outcomes.size());
                    });
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(files_named({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}), true));
  EXPECT_EQ(all_ends(run).size(), 6U);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(recorded, 6);
  EXPECT_LE(most_unrecorded, 2) << "files sent with no record written at one moment";
}

TEST(SyncUploadRun, CancelEndsTheFilesInFlightAndStartsNoOther) {
  OwnedCancellable cancellable;
  std::atomic<int> started = 0;
  std::atomic<int> records = 0;
  SyncUploadRun run(2, cancellable.handle,
                    threaded([&](const SyncUploadFile&, GCancellable* cancel) -> UploadVerdict {
                      ++started;
                      while (!g_cancellable_is_cancelled(cancel)) std::this_thread::yield();
                      return UploadVerdict::cancelled();
                    }),
                    each_record([&](const FileOutcome&) -> Result<void> {
                      ++records;
                      return {};
                    }));
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(files_named({"a.png", "b.png", "c.png", "d.png"}), true));
  while (started < 2) std::this_thread::yield();
  // The sends watch the transfers' cancellable, not this one. They can end only if the run passes
  // the cancel on to its transfers, so this covers that path too.
  g_cancellable_cancel(cancellable.handle);
  const auto ends = all_ends(run);
  EXPECT_EQ(started.load(), 2);
  ASSERT_EQ(ends.size(), 2U) << "files that never started are not reported";
  for (const auto& end : ends) {
    EXPECT_LT(end.index, 2U);
    EXPECT_EQ(end.verdict.kind, UploadVerdict::Kind::cancelled);
  }
  EXPECT_EQ(records.load(), 0) << "a cancelled file keeps no record, so the next run sends it";
}

// The gather time here is an hour: news that waited it out would never come within the test's
// time limit.
TEST(SyncUploadRun, NewsOfACompleteListComesOnceItHoldsAsManyFilesAsAreStillToEnd) {
  // The writer is left out, so the files end without waiting for records and the gathering of news
  // is all that is tested.
  OwnedCancellable cancellable;
  Gate last_two_may_end;
  SyncUploadRun run(1, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      if (file.filename == "g.png" || file.filename == "h.png")
                        last_two_may_end.wait();
                      return uploaded(file.filename);
                    }),
                    nullptr, std::chrono::hours(1));
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(
      files_named({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png"}), true));
  // With eight files and one place, news that holds four ends meets four still to end and is told.
  // The next two ends then meet the two held at the gate. News that waited for more than that
  // would leave this loop stuck below six.
  std::set<std::size_t> told;
  while (told.size() < 6) {
    auto news = run.next();
    ASSERT_FALSE(news.done);
    ASSERT_FALSE(news.ended.empty());
    for (const auto& end : news.ended) told.insert(end.index);
  }
  // At least six different indices with 5 as the greatest are exactly 0 to 5, so neither of the
  // two held files was told early.
  EXPECT_EQ(*told.rbegin(), 5U);
  last_two_may_end.open();
  const auto rest = all_ends(run);
  ASSERT_EQ(rest.size(), 2U);
}

// The record gather time here is an hour: records that waited for a batch as large as the
// workers would never be written within the test's time limit.
TEST(SyncUploadRun, RecordsWaitForNoFileOnceNoOtherIsInFlight) {
  OwnedCancellable cancellable;
  std::atomic<int> records = 0;
  SyncUploadRun run(4, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      return uploaded(file.filename);
                    }),
                    each_record([&](const FileOutcome&) -> Result<void> {
                      ++records;
                      return {};
                    }),
                    std::chrono::milliseconds(0), std::chrono::hours(1));
  ASSERT_TRUE(run.begin_sending());
  // Fewer files than workers, as at the end of every run.
  ASSERT_TRUE(run.add(files_named({"a.png", "b.png", "c.png"}), true));
  EXPECT_EQ(all_ends(run).size(), 3U);
  // Can be read right after the last end, because each file's record is written before its end is
  // told.
  EXPECT_EQ(records.load(), 3);
}

TEST(SyncUploadRun, IsNotDoneUntilItsListIsComplete) {
  OwnedCancellable cancellable;
  SyncUploadRun run(4, cancellable.handle,
                    threaded([](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                      return uploaded(file.filename);
                    }),
                    nullptr);
  ASSERT_TRUE(run.begin_sending());
  // The flag is false, so the run must stay open although its one file has ended. The news with
  // that end must not say done.
  ASSERT_TRUE(run.add(files_named({"a.png"}), false));
  auto first = run.next();
  ASSERT_EQ(first.ended.size(), 1U);
  EXPECT_FALSE(first.done) << "more files may come";
  ASSERT_TRUE(run.add(files_named({"b.png", "c.png"}), true));
  const auto rest = all_ends(run);
  ASSERT_EQ(rest.size(), 2U);
  std::set<std::size_t> indices{rest[0].index, rest[1].index};
  // The count goes on across adds: a.png was 0, so the second list begins at 1.
  EXPECT_EQ(indices, (std::set<std::size_t>{1, 2}));

  // The add before this one completed the list. Anything added later is refused with an error,
  // since the run has already told its reader that it is done.
  const auto late = run.add(files_named({"d.png"}), true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "The run has all its files already");
}

TEST(SyncUploadRun, AnEmptyCompleteListIsDoneAtOnce) {
  OwnedCancellable cancellable;
  SyncUploadRun run(2, cancellable.handle,
                    threaded([](const SyncUploadFile&, GCancellable*) -> UploadVerdict {
                      // Only gives the lambda something to return; with an empty list there is no
                      // file to send.
                      return UploadVerdict::failed("unused");
                    }),
                    nullptr);
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add({}, true));
  const auto news = run.next();
  EXPECT_TRUE(news.done);
  EXPECT_TRUE(news.ended.empty());
}

// Retries that wait no real time, with the jitter draw in the middle: the rule's waits exactly.
RetryTiming instant_retries() {
  // The first part is the jitter draw, the second sets how much of a wait is really spent. At 0.0
  // the news still tells the full seconds while the test does not sleep; the rate limit test below
  // uses 1.0 and really waits.
  return {[] { return 0.5; }, 0.0};
}

// The text is what the page and the record show, and the attached failure is what the retry rule
// goes by. The same verdict without it is a failure the rule does not know, which ends the file at
// once.
UploadVerdict failed_with(RequestFailure failure) {
  return UploadVerdict::failed("Upload failed", std::move(failure));
}

// Sends that answer each file from its own script, one verdict per attempt, then uploaded.
struct ScriptedSends {
  // Guards the scripts and the list of sends, since files are sent from several threads. The
  // function from send keeps a pointer to this object, which must therefore outlive the transfers.
  std::mutex mutex;
  std::map<std::string, std::deque<UploadVerdict>> scripts;
  std::vector<std::string> sent;

  ThreadedTransfers::Send send() {
    return [this](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
      const std::lock_guard lock(mutex);
      sent.push_back(file.filename);
      // Indexing creates an empty script for a name that has none, so files the test did not
      // script are uploaded at their first attempt. For a scripted file, attempt n takes verdict
      // n.
      auto& script = scripts[file.filename];
      if (script.empty()) return uploaded("id-" + file.filename);
      UploadVerdict next = std::move(script.front());
      script.pop_front();
      return next;
    };
  }
};

TEST(SyncUploadRun, SendsAgainWhatFailedForAWhileByTheRetryRuleAndTellsEachWait) {
  const auto reset = failed_with(RequestFailure::of_network(NetworkError::reset));
  const auto busy = failed_with(RequestFailure::of_status(503, "7"));
  const auto refusal = UploadVerdict{UploadVerdict::Kind::refused, std::nullopt, "Bad type", {}};
  struct Case {
    std::string name;
    std::vector<UploadVerdict> script;
    UploadVerdict::Kind ends;
    std::string reason;
    std::vector<std::string> waits;  // "<seconds> <reason>" of each retry told
  };
  // The backoff is 1, 2, 4, then 8 seconds, counted by attempt. In the second case the 503 brings
  // its own 7 seconds in place of the 2, yet the third wait is still 4, so the count goes on. Five
  // failures give four waits, because the fifth attempt is the last.
  const std::vector<Case> cases = {
      {"a reset, then through", {reset}, UploadVerdict::Kind::uploaded, "", {"1 connection reset"}},
      {"backoff doubles, Retry-After is honoured",
       {reset, busy, reset},
       UploadVerdict::Kind::uploaded,
       "",
       {"1 connection reset", "7 HTTP 503", "4 connection reset"}},
      {"five attempts in all",
       {reset, reset, reset, reset, reset},
       UploadVerdict::Kind::failed,
       "Upload failed",
       {"1 connection reset", "2 connection reset", "4 connection reset", "8 connection reset"}},
      {"a refusal fails at once", {refusal}, UploadVerdict::Kind::refused, "Bad type", {}},
      {"a failure the rule does not know fails at once",
       {UploadVerdict::failed("Server error (404): gone")},
       UploadVerdict::Kind::failed,
       "Server error (404): gone",
       {}},
  };
  for (const auto& c : cases) {
    OwnedCancellable cancellable;
    ScriptedSends sends;
    sends.scripts["a.png"] = {c.script.begin(), c.script.end()};
    std::vector<std::string> records;
    SyncUploadRun run(2, cancellable.handle, threaded(sends.send()),
                      each_record([&](const FileOutcome& outcome) -> Result<void> {
                        records.push_back(outcome.filename + " " + outcome.status);
                        return {};
                      }),
                      SyncUploadRun::kGatherTime, SyncUploadRun::kRecordGatherTime,
                      instant_retries());
    ASSERT_TRUE(run.begin_sending()) << c.name;
    ASSERT_TRUE(run.add(files_named({"a.png", "b.png"}), true)) << c.name;
    std::vector<SyncUploadEnd> ends;
    std::vector<std::string> waits;
    for (bool done = false; !done;) {
      auto news = run.next();
      for (auto& end : news.ended) ends.push_back(std::move(end));
      for (const auto& retry : news.retries) {
        // Index 0 is a.png, the one file with a script. A wait told for b.png would mean that one
        // file's failure had spread to the other.
        EXPECT_EQ(retry.index, 0U) << c.name;
        waits.push_back(std::to_string(wait_seconds(retry.wait)) + " " + retry.reason);
      }
      done = news.done;
    }
    EXPECT_EQ(waits, c.waits) << c.name;
    ASSERT_EQ(ends.size(), 2U) << c.name << ": each file ends once";
    const auto a = std::ranges::find(ends, 0U, &SyncUploadEnd::index);
    ASSERT_NE(a, ends.end()) << c.name;
    EXPECT_EQ(a->verdict.kind, c.ends) << c.name;
    if (c.ends != UploadVerdict::Kind::uploaded) {
      EXPECT_EQ(a->verdict.reason, c.reason) << c.name;
    }
    // One first attempt plus one for each wait told: four waits mean five sends, and a refusal
    // with no wait means one. A silent retry, or a wait with no send after it, would break the
    // equation.
    EXPECT_EQ(std::ranges::count(sends.sent, std::string("a.png")),
              static_cast<long>(1 + c.waits.size()))
        << c.name;
    // Attempts that are going to be repeated must leave no record. Five failed sends therefore
    // give one "a.png failed", and a reset followed by success gives one "a.png synced".
    EXPECT_EQ(std::ranges::count(
                  records, std::string("a.png ") +
                               (c.ends == UploadVerdict::Kind::uploaded ? "synced" : "failed")),
              1)
        << c.name << ": one record, written once the file has ended for good";
  }
}

// The file is looked up by its name without the extension, "lost" for lost.png. The single place
// makes first.png end before lost.png begins, so its image id marks in the listing where older
// images start.
TEST(SyncUploadRun, ALostAnswerIsLookedForAmongTheNewestImagesBeforeTheFileGoesAgain) {
  using Listed = UploadTransfers::ListedImage;
  using Listing = std::optional<std::vector<Listed>>;
  struct Case {
    const char* label;
    Listing listing;  // newest first, as the service answers the look-up
    UploadVerdict::Kind ends;
    std::string image_or_reason;
    std::vector<std::string> events;  // sends and look-ups, in order
  };
  // The listing runs from new to old. In the first case img9 stands above id-first.png, so it came
  // after first.png and is taken as the lost upload. In the third case "old" stands below that
  // mark, so the same title does not count and the file goes again.
  const std::vector<Case> cases{
      {"stored: counted as uploaded with that image",
       std::vector<Listed>{{"zz1", "other"}, {"img9", "lost"}, {"id-first.png", "first"}},
       UploadVerdict::Kind::uploaded,
       "img9",
       {"send first.png", "send lost.png", "look"}},
      {"not stored: sent again after the look-up",
       std::vector<Listed>{{"zz1", "other"}, {"id-first.png", "first"}},
       UploadVerdict::Kind::uploaded,
       "id-lost.png",
       {"send first.png", "send lost.png", "look", "send lost.png"}},
      {"one of that title from before the request began is not it",
       std::vector<Listed>{{"id-first.png", "first"}, {"old", "lost"}},
       UploadVerdict::Kind::uploaded,
       "id-lost.png",
       {"send first.png", "send lost.png", "look", "send lost.png"}},
      {"no listing: never sent blind",
       std::nullopt,
       UploadVerdict::Kind::failed,
       std::string(kAnswerLost),
       {"send first.png", "send lost.png", "look"}},
  };
  for (const auto& c : cases) {
    OwnedCancellable cancellable;
    ScriptedSends sends;
    sends.scripts["lost.png"] = {
        failed_with(RequestFailure::of_network(NetworkError::answer_lost))};
    auto transfers = std::make_unique<ThreadedTransfers>(sends.send());
    // Look-ups are noted in the same list and under the same mutex as the sends. That gives one
    // sequence of events in which a second send before the look-up would show.
    transfers->newest = [&](std::size_t count) -> Listing {
      EXPECT_GE(count, 4U) << c.label;
      const std::lock_guard lock(sends.mutex);
      sends.sent.emplace_back("look");
      return c.listing;
    };
    SyncUploadRun run(1, cancellable.handle, std::move(transfers), {}, SyncUploadRun::kGatherTime,
                      SyncUploadRun::kRecordGatherTime, instant_retries());
    ASSERT_TRUE(run.begin_sending());
    ASSERT_TRUE(run.add(files_named({"first.png", "lost.png"}), true));
    const auto ends = all_ends(run);
    ASSERT_EQ(ends.size(), 2U) << c.label;
    const auto lost = std::ranges::find(ends, 1U, &SyncUploadEnd::index);
    ASSERT_NE(lost, ends.end()) << c.label;
    EXPECT_EQ(lost->verdict.kind, c.ends) << c.label;
    // One column holds what matters for either end: the image id of an uploaded file, or the
    // reason of a failed one.
    EXPECT_EQ(c.ends == UploadVerdict::Kind::uploaded ? lost->verdict.image.value_or("")
                                                      : lost->verdict.reason,
              c.image_or_reason)
        << c.label;
    std::vector<std::string> events;
    for (const auto& event : sends.sent)
      events.push_back(event == "look" ? event : "send " + event);
    EXPECT_EQ(events, c.events) << c.label;
  }
}

TEST(SyncUploadRun, ARateLimitHoldsEveryNewSendingOfTheRunAndACancelEndsTheWait) {
  OwnedCancellable cancellable;
  ScriptedSends sends;
  // The service asks for 600 seconds, and the timing used here waits for real. The test can finish
  // in time only if the cancel cuts that wait short.
  sends.scripts["a.png"] = {failed_with(RequestFailure::of_status(429, "600"))};
  Gate b_may_end;
  ThreadedTransfers::Send scripted = sends.send();
  SyncUploadRun run(2, cancellable.handle,
                    threaded([&](const SyncUploadFile& file, GCancellable* cancel) {
                      // b.png keeps its place until the rate limit has been told. When it ends,
                      // its place becomes free in the middle of the wait, which is the moment at
                      // which c.png could wrongly be started.
                      if (file.filename == "b.png") b_may_end.wait();
                      return scripted(file, cancel);
                    }),
                    {}, SyncUploadRun::kGatherTime, SyncUploadRun::kRecordGatherTime,
                    RetryTiming{[] { return 0.5; }, 1.0});
  ASSERT_TRUE(run.begin_sending());
  ASSERT_TRUE(run.add(files_named({"a.png", "b.png", "c.png"}), true));
  auto news = run.next();
  ASSERT_EQ(news.retries.size(), 1U);
  EXPECT_EQ(news.retries.front().reason, "HTTP 429");
  EXPECT_EQ(wait_seconds(news.retries.front().wait), 600);
  b_may_end.open();
  while (news.ended.empty()) news = run.next();
  EXPECT_EQ(news.ended.front().index, 1U);
  g_cancellable_cancel(cancellable.handle);
  const auto ends = all_ends(run);
  {
    const std::lock_guard lock(sends.mutex);
    EXPECT_EQ(sends.sent, (std::vector<std::string>{"a.png", "b.png"}))
        << "a free place is not taken while the service asks the run to wait";
  }
  // The one end left is that of a.png, whose wait for its next attempt was broken off as
  // cancelled. c.png was never begun and is therefore not reported.
  ASSERT_EQ(ends.size(), 1U);
  EXPECT_EQ(ends.front().index, 0U);
  EXPECT_EQ(ends.front().verdict.kind, UploadVerdict::Kind::cancelled);
}

TEST(SyncUploadRuns, StopAllCancelsEveryRunAndLetsItsIdBeUsedAgain) {
  std::atomic<int> started = 0;
  // Ends on the cancel alone. With one place per run, a.png of each run is held here and b.png has
  // to wait, so two starts are the most there may be before and after the stop.
  auto held = [&](const SyncUploadFile&, GCancellable* cancel) -> UploadVerdict {
    ++started;
    while (!g_cancellable_is_cancelled(cancel)) std::this_thread::yield();
    return UploadVerdict::cancelled();
  };
  SyncUploadRuns runs;
  for (const char* id : {"page-run-a", "page-run-b"}) {
    auto run = runs.start(id, std::nullopt, 1, threaded(held), nullptr);
    ASSERT_TRUE(run);
    ASSERT_TRUE(run.value()->add(files_named({"a.png", "b.png"}), true));
  }
  while (started < 2) std::this_thread::yield();
  runs.stop_all();
  EXPECT_EQ(started.load(), 2) << "no file starts once its run is stopped";
  const auto gone = runs.find("page-run-a");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No sync run page-run-a");

  // The stopped run was not forgotten by its reader, and its id is still accepted: stop_all has
  // taken it out of the set.
  auto again = runs.start("page-run-a", std::nullopt, 1,
                          threaded([](const SyncUploadFile& file, GCancellable*) -> UploadVerdict {
                            return uploaded(file.filename);
                          }),
                          nullptr);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(again.value()->add(files_named({"c.png"}), true));
  const auto ends = all_ends(*again.value());
  ASSERT_EQ(ends.size(), 1U);
  EXPECT_EQ(ends[0].verdict.kind, UploadVerdict::Kind::uploaded);
  runs.forget("page-run-a");
}

// Sends that wait until the test lets them go, counting how many are on their way at once.
struct HeldSends {
  // One mutex guards the counters, and one condition serves both directions: sends announce that
  // they have begun, and the test announces that they may go.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int begun = 0;
  int sending = 0;
  int most_sending = 0;

  ThreadedTransfers::Send send() {
    return [this](const SyncUploadFile& file, GCancellable* cancel) -> UploadVerdict {
      std::unique_lock lock(mutex);
      ++begun;
      // The count rises on entry and falls after the wait, so the maximum covers sends that are
      // held at the same time, across all runs that share this object.
      most_sending = std::max(most_sending, ++sending);
      changed.notify_all();
      changed.wait(lock, [&] { return open || g_cancellable_is_cancelled(cancel); });
      --sending;
      if (!open) return UploadVerdict::cancelled();
      return uploaded(file.filename);
    };
  }
  // Waits for at least this many and does not notice more. A test that wants an exact number has
  // to check `begun` afterwards.
  void wait_for_begun(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return begun >= count; });
  }
  // Stays open, so sends that begin later, such as those of runs still waiting their turn, pass
  // without stopping.
  void let_go() {
    {
      const std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

TEST(SyncUploadRuns, AtMostEightSendAtOnceAndTheOthersWaitTheirTurn) {
  HeldSends held;
  SyncUploadRuns runs;
  std::vector<std::shared_ptr<SyncUploadRun>> started;
  // "Sync all jobs" with twenty jobs: every run is taken, and each ends in its turn.
  for (int i = 0; i < 20; ++i) {
    // Each run has a job number of its own, because a job may have one run at a time. With one
    // place and one file per run, the number of sends is also the number of runs sending.
    auto run = runs.start("job-run-" + std::to_string(i), i, 1, threaded(held.send()), nullptr);
    ASSERT_TRUE(run) << i << ": " << run.error();
    ASSERT_TRUE(run.value()->add(files_named({"f" + std::to_string(i) + ".png"}), true));
    started.push_back(run.value());
  }
  held.wait_for_begun(static_cast<int>(SyncUploadRuns::kMostSending));
  {
    const std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.begun, 8) << "the runs after the first eight wait without sending";
  }
  held.let_go();
  for (std::size_t i = 0; i < started.size(); ++i) {
    const auto ends = all_ends(*started[i]);
    ASSERT_EQ(ends.size(), 1U) << i;
    EXPECT_EQ(ends[0].verdict.kind, UploadVerdict::Kind::uploaded) << i;
    runs.forget("job-run-" + std::to_string(i));
  }
  EXPECT_EQ(held.begun, 20);
  // Equality checks both sides: more than eight at once would break the limit, and fewer would
  // mean that free turns were left unused while runs waited.
  EXPECT_EQ(held.most_sending, 8);
}

TEST(SyncUploadRuns, OneRunPerJobAndAQueueOfSixtyFourAtMost) {
  HeldSends held;
  SyncUploadRuns runs;
  const auto start = [&](const std::string& id, std::optional<std::int64_t> job) {
    return runs.start(id, job, 1, threaded(held.send()), nullptr);
  };
  // No file is added, so the list stays incomplete and the run keeps its place among the eight for
  // as long as the test needs it.
  auto first = start("a", 7);
  ASSERT_TRUE(first);
  const auto same_job = start("b", 7);
  ASSERT_FALSE(same_job);
  EXPECT_EQ(same_job.error(), "Sync job 7 is already running");

  // Adds 71 runs to run "a", which makes 72: eight sending and 64 in the queue, so the next start
  // is the first one refused. They name no job, which keeps the rule of one run per job out of the
  // count.
  for (int i = 1; i < 8 + 64; ++i)
    ASSERT_TRUE(start("run-" + std::to_string(i), std::nullopt)) << i;
  const auto beyond = start("one-too-many", std::nullopt);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(),
            "Too many sync runs at once: 8 are sending and 64 are waiting their turn; start this "
            "one once another has ended");

  // Once the job's run is done and told, the job may run again, and a place in the queue is free.
  ASSERT_TRUE(first.value()->add({}, true));
  EXPECT_TRUE(first.value()->next().done);
  runs.forget("a");
  // The id "b" was refused earlier and works now, so a refused start leaves nothing behind under
  // its id.
  EXPECT_TRUE(start("b", 7));
  runs.close();
}

TEST(SyncUploadRun, AListPastAMillionFilesIsRefused) {
  OwnedCancellable cancellable;
  SyncUploadRun run(1, cancellable.handle,
                    threaded([](const SyncUploadFile&, GCancellable*) -> UploadVerdict {
                      return UploadVerdict::failed("unused");
                    }),
                    nullptr);
  // The run holds 999,999 files after this. Two more would make 1,000,001, so that list is refused
  // as a whole, and the single file added last still fits, which shows that the refusal did not
  // change the count. Sending is never begun, so no transfer starts.
  ASSERT_TRUE(run.add(std::vector<SyncUploadFile>(SyncUploadRun::kMostFiles - 1), false));
  const auto past = run.add(std::vector<SyncUploadFile>(2), false);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "Too many files for one sync run (at most 1,000,000)");
  EXPECT_TRUE(run.add(std::vector<SyncUploadFile>(1), true)) << "up to the bound is taken";
}

// Makes threads until the `fails_at`th, which cannot be made.
ThreadStarter failing_thread_at(int fails_at) {
  // The counter is shared because a std::function may be copied. If each copy had a counter of its
  // own, the copies would count separately and the chosen thread might be missed.
  auto made = std::make_shared<std::atomic<int>>(0);
  return [made, fails_at](std::function<void()> body) -> Result<std::thread> {
    // Only the one call fails. Later threads are made again, which is what lets the second start
    // in the test below succeed.
    if (++*made == fails_at) return fail("Resource temporarily unavailable");
    return start_thread(std::move(body));
  };
}

TEST(SyncUploadRuns, ARunWhoseThreadCannotBeMadeFailsToStartAndTheProcessGoesOn) {
  const auto record_nothing = [](std::span<const FileOutcome> outcomes) {
    return std::vector<Result<void>>(outcomes.size());
  };
  const auto never_sent = [](const SyncUploadFile&, GCancellable*) -> UploadVerdict {
    return UploadVerdict::failed("unused");
  };
  const std::string failure = "Could not start the sync run: Resource temporarily unavailable";
  for (const int fails_at : {1, 2}) {
    // A run with records has two threads, the recorder made first.
    SyncUploadRuns runs(failing_thread_at(fails_at));
    const auto failed = runs.start("r", 3, 1, threaded(never_sent), record_nothing);
    ASSERT_FALSE(failed) << fails_at;
    EXPECT_EQ(failed.error(), failure) << fails_at;
    EXPECT_FALSE(runs.find("r")) << "a run that failed to start is not kept";
    // Uses the same id and the same job as the failed start, so it also shows that the failure
    // left neither of them taken.
    auto again = runs.start("r", 3, 1, threaded([](const SyncUploadFile& file, GCancellable*) {
                              return uploaded(file.filename);
                            }),
                            record_nothing);
    ASSERT_TRUE(again) << fails_at << ": " << again.error();
    ASSERT_TRUE(again.value()->add(files_named({"a.png"}), true));
    EXPECT_EQ(all_ends(*again.value()).size(), 1U);
  }

  // A run that waited its turn and then cannot begin tells its failure as its news.
  HeldSends held;
  // These runs have no record writer and so take one thread each. The first eight use threads 1 to
  // 8, and the ninth, the one that fails, is needed when the waiting run gets its turn.
  SyncUploadRuns runs(failing_thread_at(9));
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(runs.start(std::to_string(i), i, 1, threaded(held.send()), nullptr));
  // Succeeds although its thread will fail, because the run is only queued here and has begun
  // nothing. The failure can therefore no longer be the answer to start and has to come as news.
  auto waiting = runs.start("waiting", std::nullopt, 1, threaded(never_sent), nullptr);
  ASSERT_TRUE(waiting);
  // An empty complete list ends run 0, which frees a place and brings the waiting run to its turn.
  ASSERT_TRUE(runs.find("0").value()->add({}, true));
  std::promise<Result<SyncUploadNews>> told;
  // This form of next calls back instead of blocking, and it hands over a Result, so a run that
  // could not begin can pass its error to the caller.
  waiting.value()->next([&](Result<SyncUploadNews> news) { told.set_value(std::move(news)); });
  const auto news = told.get_future().get();
  ASSERT_FALSE(news);
  EXPECT_EQ(news.error(), failure);
  runs.close();
}

// The path leads nowhere, so a send ends as unreadable when the file is opened. The command tests
// can thus go through the real sending code and still know how each file ends.
json unreadable_file(const std::string& name) {
  return {{"path", "/nonexistent/" + name},
          {"filename", name},
          {"albumId", "album"},
          {"modifiedAt", "2026-01-01T00:00:00Z"},
          {"size", 10}};
}

TEST(SyncUploadCommands, ReadTheirArgumentsWithExactTexts) {
  const json file = unreadable_file("a.png");
  json without_size = file;
  without_size.erase("size");
  // A complete set of valid arguments. Most cases below change or remove one of them, so that the
  // error can come from that one alone.
  const json start = {{"runId", "r"}, {"token", "t"}, {"parallel", 2}, {"files", {file}}};
  const auto with = [&](const char* key, const json& value) { return with_arg(start, key, value); };
  // The values 0 and 9 lie just outside the range of 1 to 8 for parallel. A field missing inside a
  // file entry is reported in the same way as a missing argument, and an unknown job is noticed
  // only once the arguments themselves can be read.
  expect_argument_failures({
      {"start_sync_uploads", json::object(), missing("runId", "start_sync_uploads")},
      {"start_sync_uploads", {{"runId", "r"}}, missing("files", "start_sync_uploads")},
      {"start_sync_uploads", with("files", "a.png"),
       args_text("files", "start_sync_uploads",
                 "invalid type: string \"a.png\", expected a sequence")},
      {"start_sync_uploads", with("files", json::array({without_size})),
       missing("size", "start_sync_uploads")},
      {"start_sync_uploads", with("complete", "yes"),
       args_text("complete", "start_sync_uploads",
                 "invalid type: string \"yes\", expected a boolean")},
      {"start_sync_uploads", without_arg(start, "token"), missing("token", "start_sync_uploads")},
      {"start_sync_uploads", with("parallel", 0),
       args_text("parallel", "start_sync_uploads",
                 "invalid value: integer `0`, expected an integer from 1 to 8")},
      {"start_sync_uploads", with("parallel", 9),
       args_text("parallel", "start_sync_uploads",
                 "invalid value: integer `9`, expected an integer from 1 to 8")},
      {"start_sync_uploads", with("jobId", "1"),
       args_text("jobId", "start_sync_uploads", "invalid type: string \"1\", expected i64")},
      {"start_sync_uploads", with("jobId", 77), "Job not found"},
      {"add_sync_uploads", {{"files", json::array()}}, missing("runId", "add_sync_uploads")},
      {"add_sync_uploads", {{"runId", "nowhere"}, {"files", json::array()}}, "No sync run nowhere"},
      {"next_sync_uploads", json::object(), missing("runId", "next_sync_uploads")},
      {"next_sync_uploads", {{"runId", "nowhere"}}, "No sync run nowhere"},
  });
}

TEST(SyncUploadCommands, ARunRecordsEachEndAndIsForgottenOnceDoneIsTold) {
  OpenState s;
  s.choose("/nonexistent");
  const auto job = s.ok("link_sync_job",
                        {{"localPath", "/nonexistent"}, {"albumId", "album"}, {"folderName", "F"}});
  // The list is left incomplete so that the run cannot finish early. It is certain to exist still
  // when the second start asks for the same id and when b.png is added.
  EXPECT_EQ(s.ok("start_sync_uploads", {{"runId", "run-1"},
                                        {"token", "t"},
                                        {"parallel", 2},
                                        {"jobId", job["id"]},
                                        {"files", {unreadable_file("a.png")}},
                                        {"complete", false}}),
            nullptr);
  EXPECT_EQ(s("start_sync_uploads",
              {{"runId", "run-1"}, {"token", "t"}, {"parallel", 1}, {"files", json::array()}})
                .text,
            "Upload run-1 is already running");
  EXPECT_EQ(s.ok("add_sync_uploads",
                 {{"runId", "run-1"}, {"files", {unreadable_file("b.png")}}, {"complete", true}}),
            nullptr);
  std::vector<json> ends;
  for (;;) {
    const auto news = s.ok("next_sync_uploads", {{"runId", "run-1"}});
    for (const auto& end : news["ended"]) ends.push_back(end);
    if (news["done"] == true) break;
  }
  ASSERT_EQ(ends.size(), 2U);
  for (const auto& end : ends) {
    const std::string name = end["index"] == 0 ? "a.png" : "b.png";
    EXPECT_EQ(end, (json{{"index", end["index"]},
                         {"outcome", "unreadable"},
                         {"reason", "Failed to read file /nonexistent/" + name +
                                        ": No such file or directory (os error 2)"}}));
  }
  // The page is told "unreadable", but the database knows only the status "failed" for it. Both
  // rows are there as soon as done is told, since a record is written before its end is told.
  EXPECT_EQ(s.rows("SELECT local_filename, status FROM sync_files ORDER BY local_filename"),
            (std::vector<std::string>{"a.png|failed", "b.png|failed"}));
  // The answer with done was the last one the run gives, and after it the id is unknown.
  EXPECT_EQ(s("next_sync_uploads", {{"runId", "run-1"}}).text, "No sync run run-1");
}

TEST(SyncUploadCommands, ACancelThatComesFirstKeepsTheRunFromStarting) {
  OpenState s;
  // There is no run with this id yet, and the cancel succeeds all the same. It is remembered, so
  // the start that comes after it under the same id is refused and no file is opened.
  EXPECT_EQ(s.ok("cancel_upload", {{"uploadId", "run-2"}}), nullptr);
  const auto answer = s(
      "start_sync_uploads",
      {{"runId", "run-2"}, {"token", "t"}, {"parallel", 1}, {"files", {unreadable_file("a.png")}}});
  EXPECT_EQ(answer.outcome, RouteOutcome::failure);
  EXPECT_EQ(answer.text, "Upload cancelled");
}

TEST(SyncUploadCommands, EveryOtherCommandAnswersWhileRunsWaitForNews) {
  OpenState s;
  // Fits within the limit of the runs: eight count as sending and the other 56 wait in the queue,
  // so every start succeeds.
  constexpr int kWaiting = 64;
  for (int i = 0; i < kWaiting; ++i) {
    // Lists still being handed over: no file ends, so their news waits.
    ASSERT_EQ(s("start_sync_uploads", {{"runId", "waiting-" + std::to_string(i)},
                                       {"token", "t"},
                                       {"parallel", 1},
                                       {"files", json::array()},
                                       {"complete", false}})
                  .outcome,
              RouteOutcome::success);
  }
  // Declared outside the block, because the answers of the waiting calls arrive up to the end of
  // the bridge and write to both.
  std::mutex answers_mutex;
  std::vector<Result<std::string>> news;
  {
    // Two places for 64 calls: if a handler kept its place until its news came, the first two
    // would use up both, and get_sync_jobs would not get through.
    BridgePlaces bridge(2);
    for (int i = 0; i < kWaiting; ++i) {
      bridge.call(s.commands.registry(), "next_sync_uploads",
                  {{"runId", "waiting-" + std::to_string(i)}}, [&](Result<std::string> answer) {
                    const std::lock_guard lock(answers_mutex);
                    news.push_back(std::move(answer));
                  });
    }
    std::promise<Result<std::string>> jobs;
    bridge.call(s.commands.registry(), "get_sync_jobs", json::object(),
                [&](Result<std::string> answer) { jobs.set_value(std::move(answer)); });
    // The guard only keeps a handler that holds its thread from hanging the test.
    auto listed = jobs.get_future();
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "get_sync_jobs waited behind the news";
    EXPECT_EQ(listed.get().value(), "[]");
    // The answer to get_sync_jobs alone could come through one free place. This also requires that
    // the waiting calls let go of the places they began in.
    EXPECT_TRUE(bridge.wait_until_no_thread_is_held(std::chrono::seconds(60)))
        << bridge.held() << " threads are held by calls waiting for news";
    {
      const std::lock_guard lock(answers_mutex);
      EXPECT_TRUE(news.empty()) << "no run had news";
    }
    // Stopping the runs tells each waiting call that its run is done.
    s.commands.runs().stop_all();
  }
  // Read without the mutex, because the bridge has been destroyed by now. Each of the 64 calls
  // must have been answered once, and with done as a normal answer, not with an error.
  ASSERT_EQ(news.size(), static_cast<std::size_t>(kWaiting));
  for (const auto& answer : news) {
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(json::parse(answer.value())["done"], true);
  }
}

}  // namespace
}  // namespace tavrin
