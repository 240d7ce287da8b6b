#include "sync_uploads.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "http_client.hpp"
#include "short_reason.hpp"

namespace tavrin {

UploadVerdict verdict_of_answer(const nlohmann::json& answer) {
  const auto files = answer.is_object() ? answer.find("files") : answer.end();
  if (!answer.is_object() || files == answer.end() || !files->is_object()) {
    return UploadVerdict::failed("The answer holds no files record");
  }
  const auto code = files->find("code");
  const bool accepted = code != files->end() && ((code->is_number_integer() && *code == 200) ||
                                                 (code->is_string() && *code == "200"));
  if (accepted) {
    const auto name = files->find("name");
    std::string image = name == files->end() ? std::string() : service_text(*name);
    if (image.empty()) return {UploadVerdict::Kind::uploaded, std::nullopt, {}};
    return {UploadVerdict::Kind::uploaded, std::move(image), {}};
  }
  const auto status = files->find("status");
  std::string reason = status != files->end() && status->is_string()
                           ? short_reason(status->get<std::string>())
                           : std::string();
  return {UploadVerdict::Kind::refused, std::nullopt,
          reason.empty() ? std::string("unknown error") : std::move(reason)};
}

std::optional<FileOutcome> outcome_of_upload(const SyncUploadFile& file,
                                             const UploadVerdict& verdict) {
  if (verdict.kind == UploadVerdict::Kind::cancelled) return std::nullopt;
  FileOutcome outcome{file.path, file.filename, file.modified_at, file.size, "failed", {}, {}};
  if (verdict.kind == UploadVerdict::Kind::uploaded) {
    outcome.status = "synced";
    outcome.remote_image_id = verdict.image;
  } else {
    outcome.error_message = verdict.reason;
  }
  return outcome;
}

SyncUploadRun::SyncUploadRun(std::size_t at_once, GCancellable* cancellable,
                             std::unique_ptr<UploadTransfers> transfers, Record record,
                             std::chrono::milliseconds gather_time,
                             std::chrono::milliseconds record_gather_time)
    : at_once_(std::max<std::size_t>(at_once, 1)),
      transfers_(std::move(transfers)),
      record_(std::move(record)),
      gather_time_(gather_time),
      record_gather_time_(record_gather_time),
      cancellable_(glib::retain(cancellable)) {
  cancel_watch_.emplace(
      cancellable_.get(),
      +[](GCancellable*, gpointer run) { static_cast<SyncUploadRun*>(run)->wake(); }, this);
  if (record_) recorder_ = std::thread([this] { record_ends(); });
  sender_ = std::thread([this] { send_all(); });
}

SyncUploadRun::~SyncUploadRun() {
  g_cancellable_cancel(cancellable_.get());
  sender_.join();
  if (recorder_.joinable()) recorder_.join();
  // Not under the lock: disconnecting waits for a handler running on another thread, which
  // takes the lock.
  cancel_watch_.reset();
}

void SyncUploadRun::wake() {
  { const std::lock_guard lock(mutex_); }
  changed_.notify_all();
  transfers_->wake();
}

Result<void> SyncUploadRun::add(std::vector<SyncUploadFile> files, bool complete) {
  {
    const std::lock_guard lock(mutex_);
    if (complete_) return fail("The run has all its files already");
    for (auto& file : files) files_.push_back(std::move(file));
    complete_ = complete;
  }
  changed_.notify_all();
  transfers_->wake();
  return {};
}

bool SyncUploadRun::done_locked() const {
  const bool nothing_left =
      g_cancellable_is_cancelled(cancellable_.get()) || (complete_ && next_file_ == files_.size());
  return nothing_left && running_.empty();
}

// One thread starts the files and hears of their ends, so that the answers of all the files in
// flight wake one thread, not one each.
void SyncUploadRun::send_all() {
  // A cancel still wakes the wait at once; this only bounds a wait that nothing ends.
  constexpr std::chrono::seconds kLongestWait{1};
  std::unique_lock lock(mutex_);
  std::size_t in_flight = 0;
  for (;;) {
    const bool cancelled = g_cancellable_is_cancelled(cancellable_.get());
    while (!cancelled && in_flight < at_once_ && next_file_ < files_.size()) {
      const std::size_t index = next_file_++;
      running_.insert(index);
      ++in_flight;
      const SyncUploadFile file = files_[index];
      lock.unlock();
      transfers_->begin(index, file);
      lock.lock();
    }
    if (in_flight == 0) {
      if (cancelled || (complete_ && next_file_ == files_.size())) break;
      changed_.wait(lock, [this] {
        return g_cancellable_is_cancelled(cancellable_.get()) || next_file_ < files_.size() ||
               complete_;
      });
      continue;
    }
    lock.unlock();
    auto ends = cancelled ? transfers_->cancel_all() : transfers_->wait(kLongestWait);
    lock.lock();
    in_flight -= std::min(in_flight, ends.size());
    take_ends_locked(std::move(ends));
  }
  sending_over_ = true;
  records_waiting_.notify_all();
  changed_.notify_all();
}

void SyncUploadRun::take_ends_locked(std::vector<UploadTransfers::Ended> ends) {
  bool told = false;
  for (auto& ended : ends) {
    std::optional<FileOutcome> outcome;
    if (record_ && ended.index < files_.size()) {
      outcome = outcome_of_upload(files_[ended.index], ended.verdict);
    }
    SyncUploadEnd end{ended.index, std::move(ended.verdict), std::nullopt};
    if (outcome) {
      unrecorded_.push_back(Unrecorded{std::move(end), std::move(*outcome)});
      // The recorder wakes for the first record, then waits for a batch: it needs waking again
      // only once the batch is complete.
      if (unrecorded_.size() == 1 || records_gathered_locked()) records_waiting_.notify_one();
    } else {
      running_.erase(end.index);
      ended_.push_back(std::move(end));
      told = true;
    }
  }
  if (told) changed_.notify_all();
}

void SyncUploadRun::record_ends() {
  std::unique_lock lock(mutex_);
  for (;;) {
    records_waiting_.wait(lock, [this] { return !unrecorded_.empty() || sending_over_; });
    if (unrecorded_.empty()) return;
    // Each write costs the same for one row as for several, and small files end in quick
    // succession: files that end within a few milliseconds of each other share a write.
    records_waiting_.wait_for(lock, record_gather_time_,
                              [this] { return sending_over_ || records_gathered_locked(); });
    std::vector<Unrecorded> batch = std::exchange(unrecorded_, {});
    std::vector<FileOutcome> outcomes;
    outcomes.reserve(batch.size());
    for (const auto& waiting : batch) outcomes.push_back(waiting.outcome);
    lock.unlock();
    std::vector<Result<void>> results = record_(outcomes);
    lock.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      SyncUploadEnd& end = batch[i].end;
      if (i >= results.size()) {
        end.record_failure = "The record was not written";
      } else if (!results[i]) {
        end.record_failure = results[i].error();
      }
      running_.erase(end.index);
      ended_.push_back(std::move(end));
    }
    changed_.notify_all();
  }
}

// As many files have ended as go at once, or every file in flight has (near the end of a run, or
// while the list waits for more): no other file can join the batch before one starts.
bool SyncUploadRun::records_gathered_locked() const {
  return unrecorded_.size() >= at_once_ || unrecorded_.size() >= running_.size();
}

bool SyncUploadRun::gathered_enough_locked() const {
  if (done_locked()) return true;
  if (!complete_) return false;
  // The page's work grows with the files it is told of, and the work on the last batch is all
  // that is left once the last file has ended. Near the end each batch holds at least half of
  // what was still to end, so that the batches shrink with the files left and the last is small.
  const std::size_t not_ended = (files_.size() - next_file_) + running_.size();
  return ended_.size() >= not_ended;
}

SyncUploadNews SyncUploadRun::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ended_.empty() || done_locked(); });
  if (gather_time_.count() > 0) {
    changed_.wait_for(lock, gather_time_, [this] { return gathered_enough_locked(); });
  }
  SyncUploadNews news;
  news.ended = std::exchange(ended_, {});
  news.running.assign(running_.begin(), running_.end());
  news.done = done_locked();
  return news;
}

Result<std::shared_ptr<SyncUploadRun>> SyncUploadRuns::start(
    const std::string& id, std::size_t at_once, std::unique_ptr<UploadTransfers> transfers,
    SyncUploadRun::Record record) {
  auto ticket = cancels_.begin(id);
  if (!ticket) return std::move(ticket).take_failure();
  auto run = std::make_shared<SyncUploadRun>(at_once, ticket.value().cancellable(),
                                             std::move(transfers), std::move(record));
  auto entry = std::make_shared<Entry>(Entry{std::move(ticket).value(), run});
  const std::lock_guard lock(mutex_);
  runs_.emplace(id, std::move(entry));
  return run;
}

Result<std::shared_ptr<SyncUploadRun>> SyncUploadRuns::find(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end()) return fail("No sync run " + id);
  return found->second->run;
}

void SyncUploadRuns::forget(const std::string& id) {
  std::shared_ptr<Entry> entry;
  {
    const std::lock_guard lock(mutex_);
    const auto found = runs_.find(id);
    if (found == runs_.end()) return;
    entry = std::move(found->second);
    runs_.erase(found);
  }
}

void SyncUploadRuns::stop_all() {
  std::map<std::string, std::shared_ptr<Entry>> runs;
  {
    const std::lock_guard lock(mutex_);
    runs.swap(runs_);
  }
  // All are cancelled before any is waited for; a run that a waiting call still holds goes when
  // that call ends.
  for (auto& [id, entry] : runs) g_cancellable_cancel(entry->ticket.cancellable());
  runs.clear();
}

void SyncUploadRuns::cancel(const std::string& id) {
  cancels_.cancel(id);
}

void SyncUploadRuns::close() {
  cancels_.cancel_all();
  stop_all();
}

}  // namespace tavrin
