#include "sync_uploads.hpp"

#include <algorithm>
#include <future>
#include <new>
#include <system_error>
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
    if (image.empty()) return {UploadVerdict::Kind::uploaded, std::nullopt, {}, std::nullopt};
    return {UploadVerdict::Kind::uploaded, std::move(image), {}, std::nullopt};
  }
  const auto status = files->find("status");
  std::string reason = status != files->end() && status->is_string()
                           ? short_reason(status->get<std::string>())
                           : std::string();
  return {UploadVerdict::Kind::refused, std::nullopt,
          reason.empty() ? std::string("unknown error") : std::move(reason), std::nullopt};
}

std::optional<FileOutcome> outcome_of_upload(const SyncUploadFile& file,
                                             const UploadVerdict& verdict) {
  if (verdict.kind == UploadVerdict::Kind::cancelled) return std::nullopt;
  FileOutcome outcome{file.path, file.filename, file.modified_at, file.size, "failed", {}, {}};
  outcome.content_hash = verdict.content_hash;
  if (verdict.kind == UploadVerdict::Kind::uploaded ||
      verdict.kind == UploadVerdict::Kind::duplicate) {
    outcome.status = "synced";
    outcome.remote_image_id = verdict.image;
  } else {
    outcome.error_message = verdict.reason;
  }
  return outcome;
}

Result<std::thread> start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return fail(error.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

SyncUploadRun::SyncUploadRun(std::size_t at_once, GCancellable* cancellable,
                             std::unique_ptr<UploadTransfers> transfers, Record record,
                             std::chrono::milliseconds gather_time,
                             std::chrono::milliseconds record_gather_time, RetryTiming retry_timing)
    : at_once_(std::max<std::size_t>(at_once, 1)),
      transfers_(std::move(transfers)),
      record_(std::move(record)),
      gather_time_(gather_time),
      record_gather_time_(record_gather_time),
      cancellable_(glib::retain(cancellable)),
      retry_timing_(std::move(retry_timing)) {
  cancel_watch_.emplace(
      cancellable_.get(),
      +[](GCancellable*, gpointer run) { static_cast<SyncUploadRun*>(run)->wake(); }, this);
}

SyncUploadRun::~SyncUploadRun() {
  g_cancellable_cancel(cancellable_.get());
  if (sender_.joinable()) sender_.join();
  if (recorder_.joinable()) recorder_.join();
  // Not under the lock: disconnecting waits for a handler running on another thread, which
  // takes the lock.
  cancel_watch_.reset();
  // Replies still waiting hear that the run is over rather than nothing at all.
  std::deque<NewsReply> waiting;
  {
    const std::lock_guard lock(mutex_);
    waiting.swap(waiting_);
  }
  for (auto& reply : waiting) reply(SyncUploadNews{{}, {}, true, {}});
}

Result<void> SyncUploadRun::begin_sending(const ThreadStarter& start) {
  const auto failed = [this](const std::string& reason) -> Result<void> {
    std::string text = "Could not start the sync run: " + reason;
    Told told;
    {
      const std::lock_guard lock(mutex_);
      begin_failure_ = text;
      told = tell_locked();
    }
    told.done_now = false;  // it never began: nothing to hand back
    hand_over(std::move(told));
    return fail(std::move(text));
  };
  {
    const std::lock_guard lock(mutex_);
    began_ = true;
  }
  if (record_) {
    auto recorder = start([this] { record_ends(); });
    if (!recorder) return failed(recorder.error());
    recorder_ = std::move(recorder).value();
  }
  auto sender = start([this] { send_all(); });
  if (!sender) {
    // The recorder waits for the end of sending, which now comes without any file.
    {
      const std::lock_guard lock(mutex_);
      sending_over_ = true;
    }
    records_waiting_.notify_all();
    if (recorder_.joinable()) recorder_.join();
    return failed(sender.error());
  }
  sender_ = std::move(sender).value();
  return {};
}

void SyncUploadRun::wake() {
  Told told;
  {
    const std::lock_guard lock(mutex_);
    told = tell_locked();
  }
  changed_.notify_all();
  transfers_->wake();
  hand_over(std::move(told));
}

Result<void> SyncUploadRun::add(std::vector<SyncUploadFile> files, bool complete) {
  {
    const std::lock_guard lock(mutex_);
    if (complete_) return fail("The run has all its files already");
    if (files.size() > kMostFiles - files_.size()) {
      return fail("Too many files for one sync run (at most 1,000,000)");
    }
    for (auto& file : files) files_.push_back(std::move(file));
    complete_ = complete;
  }
  wake();
  return {};
}

bool SyncUploadRun::done_locked() const {
  if (begin_failure_) return true;
  const bool nothing_left =
      g_cancellable_is_cancelled(cancellable_.get()) || (complete_ && next_file_ == files_.size());
  return nothing_left && running_.empty();
}

std::chrono::milliseconds SyncUploadRun::until_news_due_locked(
    std::chrono::milliseconds longest) const {
  if (!news_due_) return longest;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*news_due_ - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), longest);
}

// The earliest moment a file could start: at once while new files wait, else when the first
// retry is due; never before a hold that a 429 asked for.
std::optional<SyncUploadRun::Clock::time_point> SyncUploadRun::next_retry_locked() const {
  std::optional<Clock::time_point> at;
  if (next_file_ < files_.size() && running_.size() < at_once_) at = Clock::now();
  if (!retry_due_.empty() && (!at || retry_due_.begin()->first < *at)) {
    at = retry_due_.begin()->first;
  }
  if (at && held_until_ && *at < *held_until_) at = held_until_;
  return at;
}

// One thread starts the files and hears of their ends, so that the answers of all the files in
// flight wake one thread, not one each. It also keeps the time for news that gathers ends, and
// the time of the files that wait to go again. A file holds its place until its record is
// written, not only until its answer (also while it waits to go again): a run cut short sends
// again every file it has no record of, so those must never be more than go at once.
void SyncUploadRun::send_all() {
  // A cancel still wakes the wait at once; this only bounds a wait that nothing ends.
  constexpr std::chrono::milliseconds kLongestWait{1000};
  std::unique_lock lock(mutex_);
  // The files the transfers still send; `running_` also holds those waiting for their record.
  std::size_t in_flight = 0;
  for (;;) {
    const bool cancelled = g_cancellable_is_cancelled(cancellable_.get());
    if (cancelled && !retry_due_.empty()) {
      std::vector<UploadTransfers::Ended> waiting;
      for (const auto& [due, index] : std::exchange(retry_due_, {})) {
        waiting.push_back({index, UploadVerdict::cancelled()});
      }
      take_ends_locked(std::move(waiting));
    }
    const auto now = Clock::now();
    const bool held = held_until_ && now < *held_until_;
    while (!cancelled && !held) {
      std::size_t index = 0;
      const auto due = retry_due_.begin();
      if (due != retry_due_.end() && due->first <= now) {
        index = due->second;
        retry_due_.erase(due);
      } else if (next_file_ < files_.size() && running_.size() < at_once_) {
        index = next_file_++;
        running_.insert(index);
      } else {
        break;
      }
      const SyncUploadFile file = files_[index];
      const auto look = look_first_.find(index);
      if (look != look_first_.end()) {
        const std::optional<std::string> known = look->second;
        look_first_.erase(look);
        const std::set<std::string> names = names_known_;
        lock.unlock();
        auto found = stored_already(file, known, names);
        lock.lock();
        if (found.image) {
          // Counted as uploaded with the image the service made of the lost request.
          take_ends_locked(
              {{index, {UploadVerdict::Kind::uploaded, std::move(found.image), {}, {}}}});
          continue;
        }
        if (!found.listed) {
          take_ends_locked({{index, UploadVerdict::failed(std::string(kAnswerLost))}});
          continue;
        }
      }
      ++in_flight;
      known_at_begin_[index] = newest_known_;
      lock.unlock();
      transfers_->begin(index, file);
      lock.lock();
    }
    if (in_flight == 0) {
      if (retry_due_.empty() && (cancelled || (complete_ && next_file_ == files_.size()))) break;
      const std::size_t known = files_.size();
      const bool was_complete = complete_;
      const bool had_news_due = news_due_.has_value();
      // A record written frees the place its file held.
      const std::size_t places_held = running_.size();
      const auto changed = [&] {
        return g_cancellable_is_cancelled(cancellable_.get()) || running_.size() < places_held ||
               files_.size() != known || complete_ != was_complete ||
               news_due_.has_value() != had_news_due;
      };
      auto until = next_retry_locked();
      if (news_due_ && (!until || *news_due_ < *until)) until = news_due_;
      if (until) {
        changed_.wait_until(lock, *until, changed);
      } else {
        changed_.wait(lock, changed);
      }
    } else {
      auto timeout = until_news_due_locked(kLongestWait);
      if (in_flight < at_once_) {
        if (const auto start_at = next_retry_locked()) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(*start_at - now);
          timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
        }
      }
      lock.unlock();
      auto ends = cancelled ? transfers_->cancel_all() : transfers_->wait(timeout);
      lock.lock();
      in_flight -= std::min(in_flight, ends.size());
      take_ends_locked(std::move(ends));
    }
    Told told = tell_locked();
    if (!told.answers.empty() || told.done_now) {
      lock.unlock();
      hand_over(std::move(told));
      lock.lock();
    }
  }
  sending_over_ = true;
  Told told = tell_locked();
  lock.unlock();
  records_waiting_.notify_all();
  changed_.notify_all();
  hand_over(std::move(told));
}

SyncUploadRun::StoredAlready SyncUploadRun::stored_already(
    const SyncUploadFile& file, const std::optional<std::string>& known_at_begin,
    const std::set<std::string>& names_known) {
  // Enough to reach past every file in flight when the request began, and a few more.
  const std::size_t count = std::max<std::size_t>(2 * at_once_ + 8, 20);
  const auto images = transfers_->newest_images(count);
  if (!images) return {};
  const auto dot = file.filename.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? file.filename : file.filename.substr(0, dot);
  for (const auto& image : *images) {
    // Older than what the run knew of when the request began: not made by that request.
    if (known_at_begin && image.name == *known_at_begin) break;
    if (image.name.empty() || names_known.contains(image.name)) continue;
    if (image.title == file.filename || image.title == stem) return {true, image.name};
  }
  return {true, std::nullopt};
}

bool SyncUploadRun::retry_locked(UploadTransfers::Ended& ended) {
  UploadVerdict& verdict = ended.verdict;
  if (verdict.kind != UploadVerdict::Kind::failed || !verdict.failure) return false;
  if (g_cancellable_is_cancelled(cancellable_.get())) return false;
  const RequestFailure failure = *verdict.failure;
  const bool answer_lost =
      failure.kind == RequestFailure::Kind::network && failure.network == NetworkError::answer_lost;
  int& attempts = attempts_.try_emplace(ended.index, 1).first->second;
  const RetryDecision decision =
      decide_retry(failure, attempts, retry_timing_.draw(), std::chrono::system_clock::now());
  if (!decision.retry) {
    if (answer_lost) verdict = UploadVerdict::failed(std::string(kAnswerLost));
    return false;
  }
  ++attempts;
  if (answer_lost) {
    // The service may hold the image already: sending it blind could store it twice, so the
    // service's newest images are searched for it before it goes again.
    const auto known = known_at_begin_.find(ended.index);
    look_first_[ended.index] = known == known_at_begin_.end() ? std::nullopt : known->second;
  }
  const auto wait =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(
          static_cast<double>(decision.wait.count()) * retry_timing_.scale));
  const auto due = Clock::now() + wait;
  retry_due_.emplace(due, ended.index);
  if (failure.kind == RequestFailure::Kind::status && failure.status == 429) {
    held_until_ = held_until_ ? std::max(*held_until_, due) : due;
  }
  retries_.push_back({ended.index, decision.wait, decision.reason});
  return true;
}

void SyncUploadRun::take_ends_locked(std::vector<UploadTransfers::Ended> ends) {
  for (auto& ended : ends) {
    if (retry_locked(ended)) continue;
    known_at_begin_.erase(ended.index);
    if (ended.verdict.kind == UploadVerdict::Kind::uploaded && ended.verdict.image) {
      newest_known_ = *ended.verdict.image;
      names_known_.insert(*ended.verdict.image);
    }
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
    }
  }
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
    const bool due_before = news_due_.has_value();
    Told told = tell_locked();
    const bool due_now = news_due_.has_value() && !due_before;
    const bool place_freed = !sending_over_ && next_file_ < files_.size();
    lock.unlock();
    changed_.notify_all();
    // The sender keeps the time of the news and starts the next file in the place now free, and
    // may be waiting on its transfers.
    if (due_now || place_freed) transfers_->wake();
    hand_over(std::move(told));
    lock.lock();
  }
}

// As many files have ended as go at once, or every file in flight has (near the end of a run, or
// while the list waits for more): no other file can join the batch before one starts. A file
// waiting for its place waits for no batch either: the files that end while one write goes on
// share the next one anyway.
bool SyncUploadRun::records_gathered_locked() const {
  return unrecorded_.size() >= at_once_ || unrecorded_.size() >= running_.size() ||
         next_file_ < files_.size();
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

// The news that is due, each with the reply waiting for it; starts the gather time of news that
// has begun to gather.
SyncUploadRun::Told SyncUploadRun::tell_locked() {
  Told told;
  const bool done = done_locked();
  // Only a run that began sending holds a place among those sending.
  if (done && began_ && !done_told_) {
    done_told_ = true;
    told.done_now = true;
  }
  while (!waiting_.empty()) {
    if (begin_failure_) {
      told.answers.push_back({std::move(waiting_.front()), fail(*begin_failure_)});
      waiting_.pop_front();
      continue;
    }
    if (!done && ended_.empty() && retries_.empty()) break;
    const auto now = Clock::now();
    if (!done && gather_time_.count() > 0 && !gathered_enough_locked()) {
      if (!news_due_) news_due_ = now + gather_time_;
      if (now < *news_due_) break;
    }
    news_due_.reset();
    SyncUploadNews news;
    news.ended = std::exchange(ended_, {});
    news.running.assign(running_.begin(), running_.end());
    news.done = done;
    news.retries = std::exchange(retries_, {});
    told.answers.push_back({std::move(waiting_.front()), std::move(news)});
    waiting_.pop_front();
  }
  if (waiting_.empty()) news_due_.reset();
  return told;
}

// The run's place goes to the next one before the page hears that it is done, so that a run the
// page starts next finds it free.
void SyncUploadRun::hand_over(Told told) {
  if (told.done_now && on_done_) on_done_();
  for (auto& answer : told.answers) answer.reply(std::move(answer.news));
}

void SyncUploadRun::next(NewsReply reply) {
  Told told;
  bool due_now = false;
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(reply));
    const bool due_before = news_due_.has_value();
    told = tell_locked();
    due_now = news_due_.has_value() && !due_before;
  }
  if (due_now) {
    changed_.notify_all();
    transfers_->wake();
  }
  hand_over(std::move(told));
}

SyncUploadNews SyncUploadRun::next() {
  auto promise = std::make_shared<std::promise<SyncUploadNews>>();
  auto answered = promise->get_future();
  next([promise](Result<SyncUploadNews> news) {
    promise->set_value(news ? std::move(news).value() : SyncUploadNews{{}, {}, true, {}});
  });
  return answered.get();
}

SyncUploadRuns::~SyncUploadRuns() {
  close();
  (void)take_forgotten();
}

std::vector<std::shared_ptr<SyncUploadRuns::Entry>> SyncUploadRuns::take_forgotten() {
  const std::lock_guard lock(mutex_);
  return std::exchange(forgotten_, {});
}

Result<std::shared_ptr<SyncUploadRun>> SyncUploadRuns::start(
    const std::string& id, std::optional<std::int64_t> job_id, std::size_t at_once,
    std::unique_ptr<UploadTransfers> transfers, SyncUploadRun::Record record) {
  // Runs let go of since the last start end here, on a thread that is none of theirs.
  (void)take_forgotten();
  auto ticket = cancels_.begin(id);
  if (!ticket) return std::move(ticket).take_failure();
  auto run = std::make_shared<SyncUploadRun>(at_once, ticket.value().cancellable(),
                                             std::move(transfers), std::move(record));
  auto entry = std::make_shared<Entry>(Entry{std::move(ticket).value(), run, job_id, false});
  std::weak_ptr<Entry> weak = entry;
  run->on_done([this, weak] {
    if (auto done = weak.lock()) run_done(done);
  });
  {
    const std::lock_guard lock(mutex_);
    if (job_id) {
      for (const auto& [other_id, other] : runs_) {
        if (other->job_id == job_id) {
          return fail("Sync job " + std::to_string(*job_id) + " is already running");
        }
      }
    }
    if (sending_ >= kMostSending) {
      if (waiting_.size() >= kMostWaiting) {
        return fail("Too many sync runs at once: " + std::to_string(kMostSending) +
                    " are sending and " + std::to_string(kMostWaiting) +
                    " are waiting their turn; start this one once another has ended");
      }
      waiting_.push_back(entry);
      runs_.emplace(id, entry);
      return run;
    }
    entry->sending = true;
    ++sending_;
    runs_.emplace(id, entry);
  }
  auto begun = run->begin_sending(start_);
  if (!begun) {
    {
      const std::lock_guard lock(mutex_);
      runs_.erase(id);
      entry->sending = false;
      --sending_;
    }
    begin_waiting_runs();
    return std::move(begun).take_failure();
  }
  return run;
}

void SyncUploadRuns::run_done(const std::shared_ptr<Entry>& entry) {
  {
    const std::lock_guard lock(mutex_);
    if (!entry->sending) return;
    entry->sending = false;
    --sending_;
  }
  begin_waiting_runs();
}

// Lets the runs that wait their turn begin while fewer than the most are sending. A run that
// cannot begin is done at once, and its news tells why; one that was stopped meanwhile is passed.
void SyncUploadRuns::begin_waiting_runs() {
  for (;;) {
    std::shared_ptr<Entry> next;
    {
      const std::lock_guard lock(mutex_);
      while (!waiting_.empty() && sending_ < kMostSending) {
        auto candidate = std::move(waiting_.front());
        waiting_.pop_front();
        if (g_cancellable_is_cancelled(candidate->ticket.cancellable())) continue;
        candidate->sending = true;
        ++sending_;
        next = std::move(candidate);
        break;
      }
    }
    if (!next) return;
    if (!next->run->begin_sending(start_)) {
      const std::lock_guard lock(mutex_);
      next->sending = false;
      --sending_;
    }
  }
}

Result<std::shared_ptr<SyncUploadRun>> SyncUploadRuns::find(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end()) return fail("No sync run " + id);
  return found->second->run;
}

void SyncUploadRuns::forget(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end()) return;
  forgotten_.push_back(std::move(found->second));
  runs_.erase(found);
  std::erase(waiting_, forgotten_.back());
}

void SyncUploadRuns::stop_all() {
  std::map<std::string, std::shared_ptr<Entry>> runs;
  std::vector<std::shared_ptr<Entry>> forgotten;
  {
    const std::lock_guard lock(mutex_);
    runs.swap(runs_);
    waiting_.clear();
    forgotten.swap(forgotten_);
  }
  // All are cancelled before any is waited for; a run that a waiting call still holds goes when
  // that call ends.
  for (auto& [id, entry] : runs) g_cancellable_cancel(entry->ticket.cancellable());
  runs.clear();
  forgotten.clear();
}

void SyncUploadRuns::cancel(const std::string& id) {
  cancels_.cancel(id);
}

void SyncUploadRuns::close() {
  cancels_.cancel_all();
  stop_all();
}

}  // namespace tavrin
