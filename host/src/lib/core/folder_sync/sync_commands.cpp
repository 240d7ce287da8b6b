/*
 * Registers the page's folder sync commands, each as a reader that turns the arguments into a
 * struct and a handler that answers JSON text or a failure. A reader stops at the first argument
 * that fails, and the handler takes the finished struct. Handlers that touch stored jobs and
 * records go through SyncState::with_database, and those that make a job first ask ChosenFolders
 * about its folder. A run's plan comes from a folder scan set between two such database steps, so
 * a command may take the state lock more than once.
 */
#include "sync_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_args.hpp"
#include "file_reader.hpp"
#include "folder_scanner.hpp"
#include "json_out.hpp"
#include "native_sync.hpp"
#include "sync_db.hpp"
#include "sync_plan.hpp"

namespace tavrin {
namespace {

constexpr std::int64_t kDefaultLogLimit = 50;

// The body's record or list as compact JSON, or its failure.
template <class T>
Result<std::string> as_json(Result<T> result) {
  if (!result) return std::move(result).take_failure();
  std::string json;
  append_json(json, result.value());
  return json;
}

struct PathArgs {
  std::string path;
};

Result<PathArgs> read_path(const CommandArgs& reader) {
  auto path = reader.text("path");
  if (!path) return std::move(path).take_failure();
  return PathArgs{std::move(path).value()};
}

struct JobArgs {
  std::string local_path;
  std::string album_id;
  std::string folder_name;
};

Result<JobArgs> read_job(const CommandArgs& reader) {
  auto texts = reader.texts<3>({"localPath", "albumId", "folderName"});
  if (!texts) return std::move(texts).take_failure();
  // The names bind by position to the list passed to texts, and all three are strings: a changed
  // order on one side alone would still compile and would, for example, put the album id into the
  // folder name.
  auto& [local_path, album_id, folder_name] = texts.value();
  return JobArgs{std::move(local_path), std::move(album_id), std::move(folder_name)};
}

struct JobIdArgs {
  std::int64_t job_id = 0;
};

Result<JobIdArgs> read_job_id(const CommandArgs& reader) {
  auto job_id = reader.integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();
  return JobIdArgs{job_id.value()};
}

struct LogArgs {
  std::int64_t job_id = 0;
  std::int64_t limit = kDefaultLogLimit;
};

Result<LogArgs> read_log(const CommandArgs& reader) {
  auto job_id = reader.integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();
  auto limit = reader.optional_integer("limit");
  if (!limit) return std::move(limit).take_failure();
  // A missing limit becomes 50 here, whereas a limit that could not be read has already ended the
  // call above.
  return LogArgs{job_id.value(), limit.value().value_or(kDefaultLogLimit)};
}

Result<FileSelection> read_selection(const CommandArgs& reader) {
  auto only = reader.choice("only", {"all", "changed", "failed"});
  if (!only) return std::move(only).take_failure();
  // The result is dereferenced unchecked, which holds only while file_selection_named knows each
  // name that choice lets through. A name added to the list above has to be added there too.
  return *file_selection_named(only.value());
}

struct ScanArgs {
  std::int64_t job_id = 0;
  FileSelection selection = FileSelection::all;
};

Result<ScanArgs> read_scan(const CommandArgs& reader) {
  auto job_id = reader.integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();
  auto selection = read_selection(reader);
  if (!selection) return std::move(selection).take_failure();
  return ScanArgs{job_id.value(), selection.value()};
}

struct LinkAndScanArgs {
  JobArgs job;
  FileSelection selection = FileSelection::all;
};

// Built from the readers of the single commands, so the fields keep the same names and rules here.
// A bad job field is reported before a bad selection.
Result<LinkAndScanArgs> read_link_and_scan(const CommandArgs& reader) {
  auto job = read_job(reader);
  if (!job) return std::move(job).take_failure();
  auto selection = read_selection(reader);
  if (!selection) return std::move(selection).take_failure();
  return LinkAndScanArgs{std::move(job).value(), selection.value()};
}

struct RecordArgs {
  std::int64_t job_id = 0;
  FileOutcome outcome;
};

// Fields are read one by one, so the first bad one in this order gives the failure. Only remoteId
// and error may be left out, and nothing here ties them to the status: a failed file without an
// error text is accepted.
Result<RecordArgs> read_record(const CommandArgs& reader) {
  auto job_id = reader.integer("jobId");
  if (!job_id) return std::move(job_id).take_failure();
  auto path = reader.text("path");
  if (!path) return std::move(path).take_failure();
  auto filename = reader.text("filename");
  if (!filename) return std::move(filename).take_failure();
  auto modified_at = reader.text("modifiedAt");
  if (!modified_at) return std::move(modified_at).take_failure();
  auto size = reader.integer("size");
  if (!size) return std::move(size).take_failure();
  auto status = reader.choice("status", {"synced", "failed"});
  if (!status) return std::move(status).take_failure();
  auto remote_id = reader.optional_text("remoteId");
  if (!remote_id) return std::move(remote_id).take_failure();
  auto error = reader.optional_text("error");
  if (!error) return std::move(error).take_failure();
  // FileOutcome is filled by position, and several neighbouring fields are texts, so this order
  // must follow the order of its members; the compiler would not notice two swapped texts.
  return RecordArgs{
      job_id.value(),
      FileOutcome{std::move(path).value(), std::move(filename).value(),
                  std::move(modified_at).value(), size.value(), std::move(status).value(),
                  std::move(remote_id).value(), std::move(error).value()}};
}

// Keeps two cases apart: a look-up that failed passes on the database's own failure, while a
// look-up that worked but found no job fails with "Job not found".
Result<void> job_exists(SyncDb& database, std::int64_t job_id) {
  auto job = database.find_job(job_id);
  if (!job) return std::move(job).take_failure();
  if (!job.value()) return fail("Job not found");
  return {};
}

// The plan of a run of the job: its folder is scanned without the state lock, so that a long scan
// never holds up the records that other runs write meanwhile.
Result<std::string> sync_plan(SyncState& state, std::int64_t job_id, FileSelection selection) {
  // Only the folder's path is taken out of this first step, as a string of its own, so nothing of
  // the database is in use once the lock is released for the scan.
  auto folder = state.with_database([&](SyncDb& database) -> Result<std::string> {
    auto job = database.find_job(job_id);
    if (!job) return std::move(job).take_failure();
    if (!job.value()) return fail("Job not found");
    return std::move(job.value()->local_path);
  });
  if (!folder) return std::move(folder).take_failure();
  auto scanned = scan_local_folder(folder.value());
  if (!scanned) return std::move(scanned).take_failure();

  return state.with_database([&](SyncDb& database) -> Result<std::string> {
    // A run that sends every file reads no records: none of them changes what it sends.
    std::vector<SyncFileRecord> records;
    if (selection != FileSelection::all) {
      auto read = database.get_files(job_id);
      if (!read) return std::move(read).take_failure();
      records = std::move(read).value();
    }
    // Comes after the records are read, so a run of changed files still plans with the failures as
    // they stood, and after the scan, so a folder that cannot be scanned leaves them stored. A run
    // of failed files keeps them, while a run of all files forgets them without having read any.
    if (selection != FileSelection::failed) {
      auto forgotten = database.forget_failures(job_id);
      if (!forgotten) return std::move(forgotten).take_failure();
    }
    std::string json;
    // The scan result is moved away here, so this step can run only once for each scan.
    append_json(json, plan_sync_files(std::move(scanned).value(), records, selection));
    return json;
  });
}

// link_sync_job and scan_sync_files in one call, for the start of a run: the scan need not wait
// for the page to hear of the job first. Fails as whichever of the two failed.
Result<std::string> link_and_scan(SyncState& state, const ChosenFolders& chosen,
                                  const LinkAndScanArgs& args) {
  const JobArgs& fields = args.job;
  auto linked = state.with_database([&](SyncDb& database) -> Result<std::int64_t> {
    // Checked before link_job, so that a folder outside the chosen ones leaves no job behind.
    auto allowed = chosen.check_folder(fields.local_path);
    if (!allowed) return std::move(allowed).take_failure();
    auto linked_job = database.link_job(fields.local_path, fields.album_id, fields.folder_name);
    if (!linked_job) return std::move(linked_job).take_failure();
    return linked_job.value().id;
  });
  if (!linked) return std::move(linked).take_failure();
  // Called after the first database step has returned, because sync_plan takes the lock itself and
  // scans without it. If the plan fails, the call fails but the job stays linked; nothing here
  // undoes it.
  auto plan = sync_plan(state, linked.value(), args.selection);
  if (!plan) return std::move(plan).take_failure();
  // The plan is JSON already and goes in unquoted: job 7 gives {"jobId":7,"plan":…} with the
  // plan's text in place of the dots.
  return "{\"jobId\":" + std::to_string(linked.value()) + ",\"plan\":" + plan.value() + '}';
}

void register_file_commands(CommandRegistry& registry, CountingGate& reads) {
  registry.add("scan_folder", CommandPlace::worker, read_path,
               [](const PathArgs& args) { return as_json(scan_local_folder(args.path)); });
  registry.add("read_file", CommandPlace::worker, read_path,
               [&reads](const PathArgs& args) -> Result<std::string> {
                 // The pass is held until the handler returns, so the gate counts the building of
                 // the JSON text along with the read. On a failure, whatever was already appended
                 // to `json` is dropped with it.
                 const auto pass = reads.enter();
                 std::string json;
                 auto read = append_file_as_json_bytes(args.path, json);
                 if (!read) return std::move(read).take_failure();
                 return json;
               });
}

// add_sync_job and link_sync_job: `make` runs on the database only for a chosen folder.
template <class Make>
void register_job_maker(CommandRegistry& registry, const char* name, SyncState& state,
                        const ChosenFolders& chosen, Make make) {
  // The handler runs long after this function has returned, so `make` is copied into it, while the
  // state and the chosen folders are held by reference. It must return a Result whose value
  // append_json can write.
  registry.add(name, CommandPlace::worker, read_job, [&state, &chosen, make](const JobArgs& job) {
    return state.with_database([&](SyncDb& database) -> Result<std::string> {
      auto allowed = chosen.check_folder(job.local_path);
      if (!allowed) return std::move(allowed).take_failure();
      return as_json(make(database, job));
    });
  });
}

void register_job_commands(CommandRegistry& registry, SyncState& state,
                           const ChosenFolders& chosen) {
  register_job_maker(registry, "add_sync_job", state, chosen,
                     [](SyncDb& database, const JobArgs& job) {
                       return database.add_job(job.local_path, job.album_id, job.folder_name);
                     });
  register_job_maker(registry, "link_sync_job", state, chosen,
                     [](SyncDb& database, const JobArgs& job) {
                       return database.link_job(job.local_path, job.album_id, job.folder_name);
                     });
  registry.add("remove_sync_job", CommandPlace::worker, read_job_id,
               [&state](const JobIdArgs& args) {
                 return state.with_database([&](SyncDb& database) -> Result<std::string> {
                   auto removed = database.remove_job(args.job_id);
                   if (!removed) return std::move(removed).take_failure();
                   // There is no record to give back, so success is answered as the JSON value
                   // null.
                   return std::string("null");
                 });
               });
  registry.add("get_sync_jobs", CommandPlace::worker, read_no_args, [&state](const NoArgs&) {
    return state.with_database([](SyncDb& database) { return as_json(database.get_jobs()); });
  });
  registry.add("get_sync_log", CommandPlace::worker, read_log, [&state](const LogArgs& args) {
    return state.with_database(
        [&](SyncDb& database) { return as_json(database.get_log(args.job_id, args.limit)); });
  });
  // Holds the state lock for the whole pass, its folder scan included.
  registry.add("start_sync", CommandPlace::own_thread, read_job_id,
               [&state](const JobIdArgs& args) {
                 // Until the pass ends, the other commands here that use the database wait, even
                 // those about another job; scan_folder and read_file do not need the lock and go
                 // on.
                 return state.with_database(
                     [&](SyncDb& database) { return as_json(start_sync(database, args.job_id)); });
               });
}

void register_record_commands(CommandRegistry& registry, SyncState& state,
                              const ChosenFolders& chosen) {
  registry.add("scan_sync_files", CommandPlace::worker, read_scan, [&state](const ScanArgs& args) {
    return sync_plan(state, args.job_id, args.selection);
  });
  registry.add("link_and_scan_sync_files", CommandPlace::worker, read_link_and_scan,
               [&state, &chosen](const LinkAndScanArgs& args) {
                 return link_and_scan(state, chosen, args);
               });
  registry.add("record_sync_file", CommandPlace::worker, read_record,
               [&state](const RecordArgs& args) {
                 return state.with_database([&](SyncDb& database) -> Result<std::string> {
                   // The check and the write share one database step, so the job cannot be removed
                   // by remove_sync_job between them.
                   auto known = job_exists(database, args.job_id);
                   if (!known) return std::move(known).take_failure();
                   auto recorded = database.record_file(args.job_id, args.outcome);
                   if (!recorded) return std::move(recorded).take_failure();
                   return std::string("null");
                 });
               });
  registry.add("get_sync_files", CommandPlace::worker, read_job_id,
               [&state](const JobIdArgs& args) {
                 // Unlike record_sync_file, this does not look for the job first: an id without a
                 // job gets whatever get_files answers for it.
                 return state.with_database(
                     [&](SyncDb& database) { return as_json(database.get_files(args.job_id)); });
               });
}

}  // namespace

// The handlers keep references to `state`, `reads` and `chosen`, so all three must outlive the
// last command that the registry runs.
void register_sync_commands(CommandRegistry& registry, SyncState& state, CountingGate& reads,
                            const ChosenFolders& chosen) {
  register_file_commands(registry, reads);
  register_job_commands(registry, state, chosen);
  register_record_commands(registry, state, chosen);
}

}  // namespace tavrin
