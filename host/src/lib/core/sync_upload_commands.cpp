#include "sync_upload_commands.hpp"

#include <utility>
#include <vector>

#include "app_config.hpp"
#include "command_args.hpp"
#include "sync_upload_transfers.hpp"
#include "sync_uploads.hpp"
#include "text.hpp"

namespace tavrin {
namespace {

constexpr std::int64_t kMostAtOnce = 8;

Result<SyncUploadFile> read_file_entry(std::string_view name, const nlohmann::json& entry) {
  const CommandArgs reader(name, entry);
  auto texts = reader.texts<4>({"path", "filename", "albumId", "modifiedAt"});
  if (!texts) return std::move(texts).take_failure();
  auto size = reader.integer("size");
  if (!size) return std::move(size).take_failure();
  // Bound without const so that the four strings can be moved out rather than copied.
  auto& [path, filename, album_id, modified_at] = texts.value();
  return SyncUploadFile{std::move(path), std::move(filename), std::move(album_id),
                        std::move(modified_at), size.value()};
}

Result<std::vector<SyncUploadFile>> read_files(std::string_view name, const nlohmann::json& args) {
  auto list = CommandArgs(name, args).list("files");
  if (!list) return std::move(list).take_failure();
  std::vector<SyncUploadFile> files;
  files.reserve(list.value()->size());
  for (const auto& entry : *list.value()) {
    auto file = read_file_entry(name, entry);
    // One bad entry fails the whole call before anything is queued, so a list is never taken in
    // part.
    if (!file) return std::move(file).take_failure();
    files.push_back(std::move(file).value());
  }
  return files;
}

struct Added {
  std::string run_id;
  std::vector<SyncUploadFile> files;
  bool complete = true;
};

Result<Added> read_added(std::string_view name, const nlohmann::json& args) {
  const CommandArgs reader(name, args);
  auto run_id = reader.text("runId");
  if (!run_id) return std::move(run_id).take_failure();
  auto files = read_files(name, args);
  if (!files) return std::move(files).take_failure();
  // A missing flag means the list is whole. A page that will add more files must send false, or
  // its next add is refused with "The run has all its files already".
  auto complete = reader.optional_flag("complete", true);
  if (!complete) return std::move(complete).take_failure();
  return Added{std::move(run_id).value(), std::move(files).value(), complete.value()};
}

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
  }
  return "failed";
}

void append_end(std::string& json, const SyncUploadEnd& end) {
  const UploadVerdict& verdict = end.verdict;
  json += "{\"index\":";
  json += std::to_string(end.index);
  json += ",\"outcome\":\"";
  json += outcome_name(verdict.kind);
  json += '"';
  if (verdict.kind == UploadVerdict::Kind::uploaded) {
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
  if (end.record_failure) {
    json += ",\"recordFailure\":";
    append_json_string(json, *end.record_failure);
  }
  json += '}';
}

}  // namespace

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
  json += '}';
  return json;
}

Result<std::string> start_sync_uploads(SyncState& state, std::string_view name,
                                       const nlohmann::json& args) {
  const CommandArgs reader(name, args);
  auto added = read_added(name, args);
  if (!added) return std::move(added).take_failure();
  auto token = reader.text("token");
  if (!token) return std::move(token).take_failure();
  auto parallel = reader.integer_between("parallel", 1, kMostAtOnce);
  if (!parallel) return std::move(parallel).take_failure();
  auto job_id = reader.optional_integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();

  SyncUploadRun::Record record;
  // Tests whether an id was given, not its value, so a job id of 0 still counts. Without one
  // `record` stays empty, and the run reports its ends without writing records.
  if (const auto id = job_id.value()) {
    auto known = state.with_database([&](SyncDb& database) -> Result<void> {
      auto job = database.find_job(*id);
      if (!job) return std::move(job).take_failure();
      // A lookup that works but finds nothing is told apart from one that fails. Checking here
      // refuses an unknown job once, before any file is sent.
      if (!job.value()) return fail("Job not found");
      return {};
    });
    if (!known) return std::move(known).take_failure();
    // Called on the run's recorder thread, after this command has returned: the id is therefore
    // copied, and `state`, held by reference, must outlive the run.
    record = [&state, id = *id](std::span<const FileOutcome> outcomes) {
      std::vector<Result<void>> results;
      auto reached = state.with_database([&](SyncDb& database) -> Result<void> {
        results = database.record_files(id, outcomes);
        return {};
      });
      // With a broken lock or no database the body never ran and `results` is empty. Each outcome
      // then gets the same failure, which keeps one result per outcome.
      if (!reached) results.assign(outcomes.size(), fail(reached.error()));
      return results;
    };
  }
  // The service is only ever the one this program was built for. The page hears only how each
  // file ended.
  auto transfers = curl_upload_transfers(config::kServiceUrl, std::move(token).value());
  Added& run = added.value();
  // The run's threads start here with no files and wait for the add below. The cast cannot wrap,
  // as `parallel` was checked to be from 1 to 8.
  auto started = sync_upload_runs().start(run.run_id, static_cast<std::size_t>(parallel.value()),
                                          std::move(transfers), std::move(record));
  if (!started) return std::move(started).take_failure();
  auto queued = started.value()->add(std::move(run.files), run.complete);
  if (!queued) return std::move(queued).take_failure();
  return std::string("null");
}

Result<std::string> add_sync_uploads(SyncState& /*state*/, std::string_view name,
                                     const nlohmann::json& args) {
  auto added = read_added(name, args);
  if (!added) return std::move(added).take_failure();
  // The shared pointer keeps the run alive through this call even if another call forgets it
  // meanwhile.
  auto found = sync_upload_runs().find(added.value().run_id);
  if (!found) return std::move(found).take_failure();
  auto queued = found.value()->add(std::move(added.value().files), added.value().complete);
  if (!queued) return std::move(queued).take_failure();
  return std::string("null");
}

Result<std::string> next_sync_uploads(SyncState& /*state*/, std::string_view name,
                                      const nlohmann::json& args) {
  auto run_id = CommandArgs(name, args).text("runId");
  if (!run_id) return std::move(run_id).take_failure();
  auto found = sync_upload_runs().find(run_id.value());
  if (!found) return std::move(found).take_failure();
  const SyncUploadNews news = found.value()->next();
  if (news.done) sync_upload_runs().forget(run_id.value());
  return sync_upload_news_json(news);
}

}  // namespace tavrin
