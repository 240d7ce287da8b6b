/*
 * Turns the page's command arguments into calls on upload runs, and the runs' news back into JSON.
 * Each command has a reader that stops at the first bad argument, then a body that works on the
 * run with the given id. Starting a run ties together the job's records, a chain of file openers
 * and the transfers, and then queues the first files. News is asked for one call at a time, and
 * the answer that says done also makes the run forgotten, so later calls with that id fail.
 */
#include "sync_upload_commands.hpp"

#include <utility>
#include <vector>

#include "app_config.hpp"
#include "command_args.hpp"
#include "sent_content.hpp"
#include "sync_upload_transfers.hpp"
#include "sync_uploads.hpp"
#include "text.hpp"
#include "upload_without_metadata.hpp"

namespace tavrin {
namespace {

constexpr std::int64_t kMostAtOnce = 8;

Result<SyncUploadFile> read_file_entry(std::string_view name, const nlohmann::json& entry) {
  const CommandArgs reader(name, entry);
  auto texts = reader.texts<4>({"path", "filename", "albumId", "modifiedAt"});
  if (!texts) return std::move(texts).take_failure();
  auto size = reader.integer("size");
  if (!size) return std::move(size).take_failure();
  // These names refer into `texts`, so the moves below empty it. Their order must match the order
  // of the keys asked for above.
  auto& [path, filename, album_id, modified_at] = texts.value();
  return SyncUploadFile{std::move(path), std::move(filename), std::move(album_id),
                        std::move(modified_at), size.value()};
}

// All or nothing: the first bad entry fails the whole command, so a run never gets part of a list.
// An empty list is fine and, sent with `complete`, closes a run without adding a file.
Result<std::vector<SyncUploadFile>> read_files(std::string_view name, const CommandArgs& reader) {
  auto list = reader.list("files");
  if (!list) return std::move(list).take_failure();
  std::vector<SyncUploadFile> files;
  files.reserve(list.value()->size());
  for (const auto& entry : *list.value()) {
    auto file = read_file_entry(name, entry);
    if (!file) return std::move(file).take_failure();
    files.push_back(std::move(file).value());
  }
  return files;
}

// The arguments that starting a run and adding to it share. Once `complete` has been true, the run
// takes no more files.
struct Added {
  std::string run_id;
  std::vector<SyncUploadFile> files;
  bool complete = true;
};

Result<Added> read_added(const CommandArgs& reader) {
  auto run_id = reader.text("runId");
  if (!run_id) return std::move(run_id).take_failure();
  auto files = read_files(reader.command(), reader);
  if (!files) return std::move(files).take_failure();
  // Left out, this counts as true, so a caller that sends its files over several calls must pass
  // false in all but the last.
  auto complete = reader.optional_flag("complete", true);
  if (!complete) return std::move(complete).take_failure();
  return Added{std::move(run_id).value(), std::move(files).value(), complete.value()};
}

// The switch has no default, so a compiler can warn when a new kind lacks a name; the last return
// only serves a value outside the enum.
std::string_view outcome_name(UploadVerdict::Kind kind) {
  switch (kind) {
    case UploadVerdict::Kind::uploaded:
      return "uploaded";
    case UploadVerdict::Kind::refused:
      return "refused";
    case UploadVerdict::Kind::failed:
      return "failed";
    case UploadVerdict::Kind::unreadable:
      return "unreadable";
    case UploadVerdict::Kind::cancelled:
      return "cancelled";
    case UploadVerdict::Kind::duplicate:
      return "duplicate";
  }
  return "failed";
}

// Which keys follow the outcome depends on its kind. File 3 refused with the reason "too big"
// gives {"index":3,"outcome":"refused","reason":"too big"}.
void append_end(std::string& json, const SyncUploadEnd& end) {
  const UploadVerdict& verdict = end.verdict;
  json += "{\"index\":";
  json += std::to_string(end.index);
  json += ",\"outcome\":\"";
  json += outcome_name(verdict.kind);
  json += '"';
  if (verdict.kind == UploadVerdict::Kind::uploaded ||
      verdict.kind == UploadVerdict::Kind::duplicate) {
    json += ",\"image\":";
    if (verdict.image) {
      append_json_string(json, *verdict.image);
    } else {
      json += "null";
    }
  } else if (verdict.kind != UploadVerdict::Kind::cancelled) {
    json += ",\"reason\":";
    append_json_string(json, verdict.reason);
  }
  if (verdict.notice && verdict.kind != UploadVerdict::Kind::cancelled) {
    json += ",\"notice\":";
    append_json_string(json, *verdict.notice);
  }
  // This stands beside the outcome and does not replace it: a file can be uploaded and still lack
  // its record.
  if (end.record_failure) {
    json += ",\"recordFailure\":";
    append_json_string(json, *end.record_failure);
  }
  json += '}';
}

}  // namespace

// With nothing ended and files 4 and 5 on their way, the answer is
// {"ended":[],"running":[4,5],"done":false}.
std::string sync_upload_news_json(const SyncUploadNews& news) {
  std::string json = "{\"ended\":[";
  for (std::size_t i = 0; i < news.ended.size(); ++i) {
    if (i > 0) json += ',';
    append_end(json, news.ended[i]);
  }
  json += "],\"running\":[";
  for (std::size_t i = 0; i < news.running.size(); ++i) {
    if (i > 0) json += ',';
    json += std::to_string(news.running[i]);
  }
  json += "],\"done\":";
  json += news.done ? "true" : "false";
  // Told only when some file goes again, which most news has none of.
  if (!news.retries.empty()) {
    json += ",\"retries\":[";
    for (std::size_t i = 0; i < news.retries.size(); ++i) {
      // A file that goes again has not ended: it keeps its place in the run, and so stays in
      // `running`, while it waits.
      const SyncUploadRetry& retry = news.retries[i];
      if (i > 0) json += ',';
      json += "{\"index\":" + std::to_string(retry.index) +
              ",\"seconds\":" + std::to_string(wait_seconds(retry.wait)) + ",\"reason\":";
      append_json_string(json, retry.reason);
      json += '}';
    }
    json += ']';
  }
  json += '}';
  return json;
}

namespace {

// Good for one start only: start_sync_uploads moves the token and the files out of it.
struct StartArgs {
  Added added;
  std::string token;
  std::size_t parallel = 1;
  std::optional<std::int64_t> job_id;
  bool strip_metadata = false;
  bool skip_duplicates = false;
};

Result<StartArgs> read_start(const CommandArgs& reader) {
  auto added = read_added(reader);
  if (!added) return std::move(added).take_failure();
  auto token = reader.text("token");
  if (!token) return std::move(token).take_failure();
  auto parallel = reader.integer_between("parallel", 1, kMostAtOnce);
  if (!parallel) return std::move(parallel).take_failure();
  auto job_id = reader.optional_integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();
  auto strip_metadata = reader.optional_flag("stripMetadata", false);
  if (!strip_metadata) return std::move(strip_metadata).take_failure();
  auto skip_duplicates = reader.optional_flag("skipDuplicates", false);
  if (!skip_duplicates) return std::move(skip_duplicates).take_failure();
  // The cast of `parallel` cannot wrap, since the value has been held to 1 to 8 above.
  return StartArgs{std::move(added).value(),
                   std::move(token).value(),
                   static_cast<std::size_t>(parallel.value()),
                   job_id.value(),
                   strip_metadata.value(),
                   skip_duplicates.value()};
}

// The checks come first, and no run is registered before `runs.start`, so a failure up to there
// leaves nothing behind to stop or forget.
Result<std::string> start_sync_uploads(SyncState& state, const ChosenFolders& chosen,
                                       SyncUploadRuns& runs, StartArgs& args) {
  // Stays empty without a job id. The run then starts no recorder thread and frees a file's place
  // as soon as the file ends.
  SyncUploadRun::Record record;
  std::vector<UploadedContent> uploaded;
  if (args.skip_duplicates && !args.job_id) {
    return fail("Skipping duplicates needs the job's records (jobId)");
  }
  if (const auto id = args.job_id) {
    // The job and its sent content are read under one hold of the state lock, so no other database
    // command can come between the two.
    auto known = state.with_database([&](SyncDb& database) -> Result<void> {
      auto job = database.find_job(*id);
      if (!job) return std::move(job).take_failure();
      if (!job.value()) return fail("Job not found");
      if (args.skip_duplicates) {
        auto content = database.uploaded_content(*id);
        if (!content) return std::move(content).take_failure();
        uploaded = std::move(content).value();
      }
      return {};
    });
    if (!known) return std::move(known).take_failure();
    // The run calls this from its recorder thread after this function has returned. The id is
    // therefore copied, while `state` is only referred to and must outlive the runs.
    record = [&state, id = *id](std::span<const FileOutcome> outcomes) {
      std::vector<Result<void>> results;
      auto reached = state.with_database([&](SyncDb& database) -> Result<void> {
        results = database.record_files(id, outcomes);
        return {};
      });
      // With a broken lock or no database, each file gets the same failure. The run matches
      // results to files by position, so there must be one for each outcome.
      if (!reached) results.assign(outcomes.size(), fail(reached.error()));
      return results;
    };
  }
  // The service is only ever the one this program was built for. The page hears only how each
  // file ended.
  // Only files within the folders chosen when the run starts are read and sent.
  OpenUploadFile open = upload_opener_within(chosen.resolved());
  // Content is compared as the user's file holds it, before any metadata is taken out.
  if (args.skip_duplicates)
    open = opener_skipping_sent_content(std::move(open), std::move(uploaded));
  // This opener goes outermost. Wrapped the other way round, the comparison with sent content
  // would see the stripped bytes.
  if (args.strip_metadata) open = opener_without_metadata(std::move(open));
  auto transfers =
      curl_upload_transfers(config::kServiceUrl, std::move(args.token), std::move(open));
  Added& run = args.added;
  auto started =
      runs.start(run.run_id, args.job_id, args.parallel, std::move(transfers), std::move(record));
  if (!started) return std::move(started).take_failure();
  // The run may still be waiting its turn behind others; it then keeps these files in its list
  // until it begins.
  auto queued = started.value()->add(std::move(run.files), run.complete);
  if (!queued) return std::move(queued).take_failure();
  // An answer is JSON text, so a command with nothing to tell answers null.
  return std::string("null");
}

// Fails for an unknown run, one that has all its files, or one that would grow past its limit. The
// shared pointer from `find` keeps the run alive during the call even if it is forgotten
// meanwhile.
Result<std::string> add_sync_uploads(SyncUploadRuns& runs, Added& added) {
  auto found = runs.find(added.run_id);
  if (!found) return std::move(found).take_failure();
  auto queued = found.value()->add(std::move(added.files), added.complete);
  if (!queued) return std::move(queued).take_failure();
  return std::string("null");
}

struct RunIdArgs {
  std::string run_id;
};

Result<RunIdArgs> read_run_id(const CommandArgs& reader) {
  auto run_id = reader.text("runId");
  if (!run_id) return std::move(run_id).take_failure();
  return RunIdArgs{std::move(run_id).value()};
}

// Answers when the run has news, from the run's own thread: the wait holds no thread at all.
void next_sync_uploads(SyncUploadRuns& runs, const RunIdArgs& args, const CommandReply& reply) {
  auto found = runs.find(args.run_id);
  if (!found) {
    reply(std::move(found).take_failure());
    return;
  }
  // This can run on another thread after the function has returned, or at once within this call
  // when news is already due. It therefore holds the id and the reply by value.
  found.value()->next([&runs, id = args.run_id, reply](Result<SyncUploadNews> news) {
    // Forgetting only sets the run aside, to be destroyed later. Destroying it here could make one
    // of the run's own threads wait for itself to end.
    if (!news || news.value().done) runs.forget(id);
    if (!news) {
      reply(std::move(news).take_failure());
      return;
    }
    reply(sync_upload_news_json(news.value()));
  });
}

struct UploadIdArgs {
  std::string upload_id;
};

Result<UploadIdArgs> read_upload_id(const CommandArgs& reader) {
  auto upload_id = reader.text("uploadId");
  if (!upload_id) return std::move(upload_id).take_failure();
  return UploadIdArgs{std::move(upload_id).value()};
}

}  // namespace

// The handlers keep references to `state`, `runs` and `chosen`, so these must live as long as
// commands can be called.
void register_sync_upload_commands(CommandRegistry& registry, SyncState& state,
                                   SyncUploadRuns& runs, const ChosenFolders& chosen) {
  registry.add("start_sync_uploads", CommandPlace::worker, read_start,
               [&state, &runs, &chosen](StartArgs& args) {
                 // The chosen folders are looked up at each start, so a folder chosen later counts
                 // for the next run but not for one already started.
                 return start_sync_uploads(state, chosen, runs, args);
               });
  registry.add("add_sync_uploads", CommandPlace::worker, read_added,
               [&runs](Added& added) { return add_sync_uploads(runs, added); });
  // The run's next news may take as long as a file takes to send; the call is answered then.
  registry.add("next_sync_uploads", CommandPlace::worker, read_run_id,
               [&runs](const RunIdArgs& args, const CommandReply& reply) {
                 next_sync_uploads(runs, args, reply);
               });
  registry.add("cancel_upload", CommandPlace::worker, read_upload_id,
               [&runs](const UploadIdArgs& args) -> Result<std::string> {
                 // The upload id is a run's id here. This only signals the run; how its files
                 // ended comes through next_sync_uploads.
                 runs.cancel(args.upload_id);
                 return std::string("null");
               });
}

}  // namespace tavrin
