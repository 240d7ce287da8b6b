#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "file_upload.hpp"
#include "glib_holders.hpp"
#include "result.hpp"
#include "retry_rule.hpp"
#include "sync_db.hpp"

namespace tavrin {

// One file of a sync run, with what its record needs.
struct SyncUploadFile {
  std::string path;
  std::string filename;
  std::string album_id;
  std::string modified_at;
  std::int64_t size = 0;
};

// How one file's upload ended, judged once: the record it leaves and the line the page's log
// gives it.
struct UploadVerdict {
  enum class Kind {
    uploaded,    // the service took the file; `image` is its name for it, when it gave one
    refused,     // the service answered with another code; `reason` is its status
    failed,      // the request brought no answer that tells; `reason` says why
    unreadable,  // the file could not be read, so nothing was sent; `reason` is the read failure
    cancelled,
    duplicate,  // the job sent the same content before, so it was not sent; `image` is that copy
  };
  Kind kind = Kind::failed;
  std::optional<std::string> image;
  std::string reason;
  // What else the file's log line says: why its metadata went along with it.
  std::optional<std::string> notice;
  // What the file held, when the run compared content.
  std::optional<std::string> content_hash{};
  // For a failed upload, what went wrong as the retry rule reads it; absent when nothing would
  // make sending it again worth it.
  std::optional<RequestFailure> failure{};

  static UploadVerdict failed(std::string reason,
                              std::optional<RequestFailure> failure = std::nullopt) {
    return {Kind::failed, {}, std::move(reason), {}, {}, std::move(failure)};
  }
  static UploadVerdict unreadable(std::string reason) {
    return {Kind::unreadable, {}, std::move(reason), {}, {}, {}};
  }
  static UploadVerdict cancelled() { return {Kind::cancelled, {}, {}, {}, {}, {}}; }
  static UploadVerdict duplicate(std::optional<std::string> image, std::string content_hash) {
    return {Kind::duplicate, std::move(image), {}, {}, std::move(content_hash), {}};
  }
};

// Judges the service's upload answer the way the page's upload form reads it: a "files" record
// with code 200 (a number or its text) is uploaded under its name, another code refused with its
// status ("unknown error" without one); an answer without such a record failed.
UploadVerdict verdict_of_answer(const nlohmann::json& answer);

// How one file of a run ended, and the text of a record that could not be written.
struct SyncUploadEnd {
  std::size_t index = 0;
  UploadVerdict verdict;
  std::optional<std::string> record_failure;
};

// A file whose upload failed for a while and goes again after `wait`, for `reason`.
struct SyncUploadRetry {
  std::size_t index = 0;
  std::chrono::milliseconds wait{0};
  std::string reason;
};

// What a run has to say since it was last asked: the files that ended, in the order they ended,
// the files in flight, and whether nothing more will end; the files to be sent again.
struct SyncUploadNews {
  std::vector<SyncUploadEnd> ended;
  std::vector<std::size_t> running;
  bool done = false;
  std::vector<SyncUploadRetry> retries;
};

// The text a file ends with when the connection broke after its whole body went out and nothing
// can tell whether the service stored it: sending it again could store it twice.
inline constexpr std::string_view kAnswerLost = "the answer was lost; the image may be stored";

// The record a finished upload leaves: synced under the image's name, or failed with the reason
// the log shows; nothing is recorded for a cancelled upload, so that the next run sends it.
std::optional<FileOutcome> outcome_of_upload(const SyncUploadFile& file,
                                             const UploadVerdict& verdict);

// A run's files in flight. The run's own thread starts files and waits for them to end; only
// `wake` is called from other threads.
class UploadTransfers {
 public:
  struct Ended {
    std::size_t index = 0;
    UploadVerdict verdict;
  };

  UploadTransfers() = default;
  UploadTransfers(const UploadTransfers&) = delete;
  UploadTransfers& operator=(const UploadTransfers&) = delete;
  virtual ~UploadTransfers() = default;

  // Starts sending file `index`; a file that cannot be sent at all ends by the next wait.
  virtual void begin(std::size_t index, const SyncUploadFile& file) = 0;
  // The files that ended since the last call. When none has, waits up to `timeout` for one, or
  // until `wake` is called, and may then return none.
  virtual std::vector<Ended> wait(std::chrono::milliseconds timeout) = 0;
  // Makes the running or the next wait return at once.
  virtual void wake() = 0;
  // Ends every file in flight as cancelled, or as it ended if it already has.
  virtual std::vector<Ended> cancel_all() = 0;

  // One of the user's images as the service lists them.
  struct ListedImage {
    std::string name;
    std::string title;
  };
  // The user's `count` newest images, newest first; absent when they cannot be listed (no
  // session, no answer). Called from the run's own thread, between waits.
  virtual std::optional<std::vector<ListedImage>> newest_images(std::size_t count) {
    (void)count;
    return std::nullopt;
  }
};

// Makes a thread that runs `body`, or says why none could be made (the system is out of threads
// or memory): a thread that cannot be made fails what needed it, never the process.
using ThreadStarter = std::function<Result<std::thread>(std::function<void()>)>;
Result<std::thread> start_thread(std::function<void()> body);

// Sends a run's files, up to a fixed number at once, from one thread of its own: a new file starts
// as soon as one ends, so that one slow file never holds up the others. Each file's record is
// written as soon as its answer arrives, by another thread that writes the records of every file
// that ended meanwhile in one go while sending goes on; a file counts as ended once its record is
// written. Files may be added while it runs. Once `cancellable` is cancelled no file starts and the
// ones in flight end as cancelled; files that never started are not reported. Nothing is sent, and
// no thread made, before `begin_sending`: a run may wait its turn without costing a thread.
class SyncUploadRun {
 public:
  // Writes the records of files that ended, one result each; absent when the run keeps none.
  using Record = std::function<std::vector<Result<void>>(std::span<const FileOutcome>)>;
  // Gets one piece of news, or the failure that ended the run before it could send; called on
  // whichever thread has it, never under the run's lock.
  using NewsReply = std::function<void(Result<SyncUploadNews>)>;

  // How long news waits for more files to end once one has: the page then handles files in
  // batches, four times a second, instead of waking for each small file. Each batch costs the
  // web view a round of work that competes with the uploads for the processor, and a progress
  // bar that moves four times a second still looks live.
  static constexpr std::chrono::milliseconds kGatherTime{250};
  // How long a file's record waits for other files to end, unless as many files as go at once
  // have, no other file is in flight, or a file waits for the place: a file counts as in flight,
  // and keeps its place, until then, so that a run cut short sends it again.
  static constexpr std::chrono::milliseconds kRecordGatherTime{5};
  // Most files in one run's list: a list past this is refused rather than held.
  static constexpr std::size_t kMostFiles = 1'000'000;

  SyncUploadRun(std::size_t at_once, GCancellable* cancellable,
                std::unique_ptr<UploadTransfers> transfers, Record record,
                std::chrono::milliseconds gather_time = kGatherTime,
                std::chrono::milliseconds record_gather_time = kRecordGatherTime,
                RetryTiming retry_timing = RetryTiming::standard());
  SyncUploadRun(const SyncUploadRun&) = delete;
  SyncUploadRun& operator=(const SyncUploadRun&) = delete;
  // Cancels what is left and waits for the run's threads.
  ~SyncUploadRun();

  // Called once, on whichever thread ends the run, when a run that began sending is done (sent or
  // cancelled), outside the run's lock. Set before `begin_sending`.
  void on_done(std::function<void()> done) { on_done_ = std::move(done); }
  // Starts the threads that send the files and write their records, both or neither: when one
  // cannot be made the run fails with "Could not start the sync run: <reason>", is done, and its
  // news tells that failure.
  Result<void> begin_sending(const ThreadStarter& start = start_thread);

  // Files are numbered in the order they are added, from 0. `complete` says no more will come;
  // adding after that fails, and so does a list that would grow past kMostFiles.
  Result<void> add(std::vector<SyncUploadFile> files, bool complete);
  // Answers `reply` once a file has ended since the news before, after up to the gather time for
  // more, or once the run is done; once the list is complete, as soon as the files gathered are as
  // many as those still to end. No thread waits meanwhile: the run answers from its own threads.
  void next(NewsReply reply);
  // The same, waiting on the calling thread; a run that failed to begin gives done news.
  SyncUploadNews next();

 private:
  struct Unrecorded {
    SyncUploadEnd end;
    FileOutcome outcome;
  };
  using Clock = std::chrono::steady_clock;
  // News ready for its reply, to be handed over outside the lock.
  struct Answer {
    NewsReply reply;
    Result<SyncUploadNews> news;
  };
  struct Told {
    std::vector<Answer> answers;
    bool done_now = false;
  };

  void send_all();
  void take_ends_locked(std::vector<UploadTransfers::Ended> ends);
  // Whether the failed file is to go again, which it then waits for.
  bool retry_locked(UploadTransfers::Ended& ended);
  std::optional<Clock::time_point> next_retry_locked() const;
  // What the newest images say of a file whose answer was lost; called unlocked.
  struct StoredAlready {
    bool listed = false;
    std::optional<std::string> image;
  };
  StoredAlready stored_already(const SyncUploadFile& file,
                               const std::optional<std::string>& known_at_begin,
                               const std::set<std::string>& names_known);
  void record_ends();
  void wake();
  bool done_locked() const;
  bool gathered_enough_locked() const;
  bool records_gathered_locked() const;
  Told tell_locked();
  void hand_over(Told told);
  std::chrono::milliseconds until_news_due_locked(std::chrono::milliseconds longest) const;

  const std::size_t at_once_;
  std::unique_ptr<UploadTransfers> transfers_;
  Record record_;
  std::chrono::milliseconds gather_time_;
  std::chrono::milliseconds record_gather_time_;
  glib::ObjectPtr<GCancellable> cancellable_;
  std::optional<glib::CancelWatch> cancel_watch_;
  std::function<void()> on_done_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SyncUploadFile> files_;
  std::size_t next_file_ = 0;
  bool complete_ = false;
  std::set<std::size_t> running_;
  std::vector<SyncUploadEnd> ended_;
  std::vector<Unrecorded> unrecorded_;
  std::condition_variable records_waiting_;
  bool sending_over_ = false;
  bool began_ = false;
  std::optional<std::string> begin_failure_;
  bool done_told_ = false;
  std::deque<NewsReply> waiting_;
  std::optional<Clock::time_point> news_due_;
  RetryTiming retry_timing_;
  // Attempts so far of files that failed once at least; files waiting to go again, by when.
  std::map<std::size_t, int> attempts_;
  // Files whose answer was lost: before one goes again, the service's newest images are searched
  // for it. Each with the newest image name the run knew of when its request began.
  std::map<std::size_t, std::optional<std::string>> look_first_;
  std::map<std::size_t, std::optional<std::string>> known_at_begin_;
  std::optional<std::string> newest_known_;
  std::set<std::string> names_known_;
  std::multimap<Clock::time_point, std::size_t> retry_due_;
  // A 429 holds every new sending of the run, not only the file that met it.
  std::optional<Clock::time_point> held_until_;
  std::vector<SyncUploadRetry> retries_;
  std::thread sender_;
  std::thread recorder_;
};

// The runs the page has started, by its ids. Each run holds the upload id of the same name, so
// that cancel_upload stops it and a closing window stops every run. At most kMostSending runs send
// at once; the runs after them wait their turn in the order they came, up to kMostWaiting of them.
class SyncUploadRuns {
 public:
  static constexpr std::size_t kMostSending = 8;
  static constexpr std::size_t kMostWaiting = 64;

  explicit SyncUploadRuns(ThreadStarter start = start_thread) : start_(std::move(start)) {}
  SyncUploadRuns(const SyncUploadRuns&) = delete;
  SyncUploadRuns& operator=(const SyncUploadRuns&) = delete;
  ~SyncUploadRuns();

  // Fails with "Upload cancelled" when the id was cancelled before the run began, with
  // "Upload <id> is already running", with "Sync job <id> is already running" while another run
  // of that job has not been told done, with the queue's text when kMostWaiting runs already
  // wait, or with the failure of a run that could not begin.
  Result<std::shared_ptr<SyncUploadRun>> start(const std::string& id,
                                               std::optional<std::int64_t> job_id,
                                               std::size_t at_once,
                                               std::unique_ptr<UploadTransfers> transfers,
                                               SyncUploadRun::Record record);
  Result<std::shared_ptr<SyncUploadRun>> find(const std::string& id);
  // Forgets a run that is done and told. May be called from the run's own threads: the run is
  // only let go of here, and waited for by a later call.
  void forget(const std::string& id);
  // Cancels every run and forgets it (the page that started them is gone); a later run may
  // start.
  void stop_all();
  // Cancels the run of that id, or the run that starts with it later.
  void cancel(const std::string& id);
  // Cancels every run, and every run that would start later: the window is closing.
  void close();

 private:
  struct Entry {
    UploadCancels::Ticket ticket;
    std::shared_ptr<SyncUploadRun> run;
    std::optional<std::int64_t> job_id;
    bool sending = false;
  };
  void run_done(const std::shared_ptr<Entry>& entry);
  void begin_waiting_runs();
  std::vector<std::shared_ptr<Entry>> take_forgotten();

  ThreadStarter start_;
  UploadCancels cancels_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>> runs_;
  std::deque<std::shared_ptr<Entry>> waiting_;
  std::size_t sending_ = 0;
  // Let go of by a run's own thread; destroyed, which waits for its threads, by the next call.
  std::vector<std::shared_ptr<Entry>> forgotten_;
};

}  // namespace tavrin
