/*
 * Runs a named command with JSON arguments and appends its answer, or the text of its failure, to
 * the caller's string. route_command finds the name in kCommands and calls the handler, which
 * reads its arguments first and starts work only when they are all good. Handlers that need the
 * sync database go through run_database_command, which lends them the SyncDb held by SyncState and
 * passes on their JSON only if they succeed. Exceptions are turned into failure texts both there
 * and in route_command.
 */
#include "command_router.hpp"

#include <array>
#include <exception>

#include "command_args.hpp"
#include "file_reader.hpp"
#include "file_upload.hpp"
#include "folder_scanner.hpp"
#include "json_out.hpp"
#include "native_sync.hpp"
#include "sync_album_commands.hpp"
#include "sync_db.hpp"
#include "sync_plan.hpp"
#include "sync_upload_commands.hpp"

namespace tavrin {
namespace {

// Used by get_sync_log when the call gives no limit.
constexpr std::int64_t kDefaultLogLimit = 50;

// Appends without clearing, so a handler should call it before it has written any part of an
// answer.
RouteOutcome answer_failure(std::string& out, std::string_view text) {
  out += text;
  return RouteOutcome::failure;
}

// For a Result that has already been tested and found failed, since it reads the error.
template <class T>
RouteOutcome answer_failure(std::string& out, const Result<T>& failed) {
  return answer_failure(out, failed.error());
}

// The body's record or list as JSON, or its failure.
template <class T>
Result<void> append_result(Result<T> result, std::string& json) {
  // Moves the failure on into a Result<void>, so the text reaches the caller unchanged and json
  // stays untouched.
  if (!result) return std::move(result).take_failure();
  append_json(json, result.value());
  return {};
}

// Appends the text for an exception that escaped a command; `out` is first cut back to
// `answer_start` so no half-written answer remains.
RouteOutcome answer_exception(std::string_view name, std::string& out, std::size_t answer_start) {
  out.resize(answer_start);
  out += "command ";
  out += name;
  out += " failed unexpectedly";
  // Works only while the exception is being handled, so this function must be called from inside a
  // catch block.
  out += current_exception_suffix();
  return RouteOutcome::failure;
}

// Leaves the state unused, so a long scan holds up no database command.
RouteOutcome scan_folder(SyncState&, std::string_view name, const nlohmann::json& args,
                         std::string& out) {
  auto path = CommandArgs(name, args).text("path");
  if (!path) return answer_failure(out, path);
  auto files = scan_local_folder(path.value());
  if (!files) return answer_failure(out, files);
  append_json(out, files.value());
  return RouteOutcome::success;
}

RouteOutcome read_file(SyncState&, std::string_view name, const nlohmann::json& args,
                       std::string& out) {
  auto path = CommandArgs(name, args).text("path");
  if (!path) return answer_failure(out, path);
  // Entered after the arguments are read, so a bad call takes no place in the gate. The pass lives
  // to the end of the function and therefore covers the whole read.
  const auto pass = read_file_gate().enter();
  // The bytes go straight into out, with no second string for what may be a large file.
  auto read = append_file_as_json_bytes(path.value(), out);
  if (!read) return answer_failure(out, read);
  return RouteOutcome::success;
}

// Answers null without saying whether an upload with that id was found.
RouteOutcome cancel_upload(SyncState&, std::string_view name, const nlohmann::json& args,
                           std::string& out) {
  auto upload_id = CommandArgs(name, args).text("uploadId");
  if (!upload_id) return answer_failure(out, upload_id);
  upload_cancels().cancel(upload_id.value());
  out += "null";
  return RouteOutcome::success;
}

// Holds its own strings, so the fields stay valid while the database command runs.
struct JobArgs {
  std::string local_path;
  std::string album_id;
  std::string folder_name;
};

Result<JobArgs> read_job_args(std::string_view name, const nlohmann::json& args) {
  // The names here and the bindings below must keep the same order: all three are strings, so a
  // swap would compile and mix up the fields.
  auto texts = CommandArgs(name, args).texts<3>({"localPath", "albumId", "folderName"});
  if (!texts) return std::move(texts).take_failure();
  auto& [local_path, album_id, folder_name] = texts.value();
  return JobArgs{std::move(local_path), std::move(album_id), std::move(folder_name)};
}

// add_sync_job and link_sync_job: the same three arguments, a job as the answer.
template <auto Operation>
RouteOutcome job_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                         std::string& out) {
  // Read before the database is entered, so a call with a missing argument fails without waiting
  // for it.
  auto job = read_job_args(name, args);
  if (!job) return answer_failure(out, job);
  const JobArgs& fields = job.value();
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) {
        // Operation is a pointer to a SyncDb method fixed at compile time, add_job or link_job in
        // the command table. Both must take path, album id and folder name in this order.
        return append_result(
            (database.*Operation)(fields.local_path, fields.album_id, fields.folder_name), json);
      },
      out);
}

RouteOutcome remove_sync_job(SyncState& state, std::string_view name, const nlohmann::json& args,
                             std::string& out) {
  auto job_id = CommandArgs(name, args).integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) -> Result<void> {
        // The null is written only after the removal succeeded; a failure is returned as it came
        // from the database.
        auto removed = database.remove_job(job_id.value());
        if (!removed) return removed;
        json += "null";
        return {};
      },
      out);
}

// Takes no arguments, so whatever the call sends with it is ignored.
RouteOutcome get_sync_jobs(SyncState& state, std::string_view name, const nlohmann::json&,
                           std::string& out) {
  return run_database_command(
      state, name,
      [](SyncDb& database, std::string& json) { return append_result(database.get_jobs(), json); },
      out);
}

RouteOutcome get_sync_log(SyncState& state, std::string_view name, const nlohmann::json& args,
                          std::string& out) {
  const CommandArgs reader(name, args);
  auto job_id = reader.integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  // A missing limit is not a failure: it arrives as an empty optional and becomes 50 below. A
  // limit that is given is passed on as it stands.
  auto limit = reader.optional_integer("limit");
  if (!limit) return answer_failure(out, limit);
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) {
        return append_result(
            database.get_log(job_id.value(), limit.value().value_or(kDefaultLogLimit)), json);
      },
      out);
}

// Only reads the job id and answers with the record or list that start_sync returns; the work
// itself happens there, inside the database step.
RouteOutcome start_sync_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                                std::string& out) {
  auto job_id = CommandArgs(name, args).integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) {
        return append_result(start_sync(database, job_id.value()), json);
      },
      out);
}

// The plan of a run of the job: its folder is scanned without the state lock, so that a long scan
// never holds up the records that other runs write meanwhile.
RouteOutcome answer_sync_plan(SyncState& state, std::string_view name, std::int64_t job_id,
                              FileSelection selection, std::string& out) {
  // The first of two database steps takes out only the folder's path. A lookup that fails and a
  // job that does not exist are separate cases: the first passes on the database's error, the
  // second answers "Job not found".
  auto folder = state.with_database([&](SyncDb& database) -> Result<std::string> {
    auto job = database.find_job(job_id);
    if (!job) return std::move(job).take_failure();
    if (!job.value()) return fail("Job not found");
    return std::move(job.value()->local_path);
  });
  if (!folder) return answer_failure(out, folder);
  auto scanned = scan_local_folder(folder.value());
  if (!scanned) return answer_failure(out, scanned);

  // The second step begins after the scan, and other commands may have changed the database in
  // between. The records are therefore read here, not together with the path, so that the plan
  // uses the newest ones.
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) -> Result<void> {
        // A run that sends every file reads no records: none of them changes what it sends.
        std::vector<SyncFileRecord> records;
        if (selection != FileSelection::all) {
          auto read = database.get_files(job_id);
          if (!read) return std::move(read).take_failure();
          records = std::move(read).value();
        }
        // Comes after get_files, so a run for changed files is planned from the records as they
        // stood before this call. A run for failed files skips it and leaves the recorded failures
        // in place.
        if (selection != FileSelection::failed) {
          auto forgotten = database.forget_failures(job_id);
          if (!forgotten) return forgotten;
        }
        // Moves the scanned list away, so this body can run only once.
        append_json(json, plan_sync_files(std::move(scanned).value(), records, selection));
        return {};
      },
      out);
}

Result<FileSelection> read_selection(std::string_view name, const nlohmann::json& args) {
  auto only = CommandArgs(name, args).choice("only", {"all", "changed", "failed"});
  if (!only) return std::move(only).take_failure();
  // Dereferenced without a check: each word allowed in the choice above must be known to
  // file_selection_named. Add a new word in both places.
  return *file_selection_named(only.value());
}

// Both arguments are checked before the folder is scanned, so a wrong "only" fails at once and not
// after a long scan.
RouteOutcome scan_sync_files(SyncState& state, std::string_view name, const nlohmann::json& args,
                             std::string& out) {
  auto job_id = CommandArgs(name, args).integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  auto selection = read_selection(name, args);
  if (!selection) return answer_failure(out, selection);
  return answer_sync_plan(state, name, job_id.value(), selection.value(), out);
}

// link_sync_job and scan_sync_files in one call, for the start of a run: the scan need not wait
// for the page to hear of the job first. Fails as whichever of the two failed.
RouteOutcome link_and_scan_sync_files(SyncState& state, std::string_view name,
                                      const nlohmann::json& args, std::string& out) {
  auto job = read_job_args(name, args);
  if (!job) return answer_failure(out, job);
  auto selection = read_selection(name, args);
  if (!selection) return answer_failure(out, selection);
  const JobArgs& fields = job.value();
  // A step of its own that hands out just the id. It has to end before answer_sync_plan is called,
  // which enters the database itself and scans the folder between its two steps.
  auto linked = state.with_database([&](SyncDb& database) -> Result<std::int64_t> {
    auto linked_job = database.link_job(fields.local_path, fields.album_id, fields.folder_name);
    if (!linked_job) return std::move(linked_job).take_failure();
    return linked_job.value().id;
  });
  if (!linked) return answer_failure(out, linked);
  // Collected apart from out, because the text around the plan may be written only once the plan
  // is known to have succeeded.
  std::string plan;
  const RouteOutcome planned =
      answer_sync_plan(state, name, linked.value(), selection.value(), plan);
  // Here plan holds the failure's text, which goes out without the JSON around it. The job linked
  // above is not undone.
  if (planned != RouteOutcome::success) {
    out += plan;
    return planned;
  }
  // For job 7 the answer reads {"jobId":7,"plan":...}, with the plan's own JSON inserted as it is.
  out += "{\"jobId\":";
  out += std::to_string(linked.value());
  out += ",\"plan\":";
  out += plan;
  out += '}';
  return RouteOutcome::success;
}

// Stores how one file of a run ended. The arguments are read one by one and the first bad one is
// reported; only remoteId and error may be left out.
RouteOutcome record_sync_file(SyncState& state, std::string_view name, const nlohmann::json& args,
                              std::string& out) {
  const CommandArgs reader(name, args);
  auto job_id = reader.integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  auto path = reader.text("path");
  if (!path) return answer_failure(out, path);
  auto filename = reader.text("filename");
  if (!filename) return answer_failure(out, filename);
  auto modified_at = reader.text("modifiedAt");
  if (!modified_at) return answer_failure(out, modified_at);
  auto size = reader.integer("size");
  if (!size) return answer_failure(out, size);
  auto status = reader.choice("status", {"synced", "failed"});
  if (!status) return answer_failure(out, status);
  auto remote_id = reader.optional_text("remoteId");
  if (!remote_id) return answer_failure(out, remote_id);
  auto error = reader.optional_text("error");
  if (!error) return answer_failure(out, error);
  // Filled by position, so the order must match the fields of FileOutcome. Several neighbours are
  // strings, and a swap among them would go unnoticed by the compiler.
  FileOutcome outcome{std::move(path).value(),        std::move(filename).value(),
                      std::move(modified_at).value(), size.value(),
                      std::move(status).value(),      std::move(remote_id).value(),
                      std::move(error).value()};
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) -> Result<void> {
        // Looks for the job in the same database step as the write, so a file reported for a job
        // that has been removed meanwhile answers "Job not found" and leaves no record.
        auto job = database.find_job(job_id.value());
        if (!job) return std::move(job).take_failure();
        if (!job.value()) return fail("Job not found");
        auto recorded = database.record_file(job_id.value(), outcome);
        if (!recorded) return recorded;
        json += "null";
        return {};
      },
      out);
}

// Answers the records kept for the job without looking at its folder.
RouteOutcome get_sync_files(SyncState& state, std::string_view name, const nlohmann::json& args,
                            std::string& out) {
  auto job_id = CommandArgs(name, args).integer("jobId");
  if (!job_id) return answer_failure(out, job_id);
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) {
        return append_result(database.get_files(job_id.value()), json);
      },
      out);
}

// A command whose body answers its JSON or its failure.
template <auto Body>
RouteOutcome answered(SyncState& state, std::string_view name, const nlohmann::json& args,
                      std::string& out) {
  // Body is a function fixed at compile time, which takes the state, name and arguments and
  // returns finished JSON text. That text is appended unchanged, so this wrapper adapts such a
  // function to CommandHandler.
  auto answer = Body(state, name, args);
  if (!answer) return answer_failure(out, answer);
  out += answer.value();
  return RouteOutcome::success;
}

using CommandHandler = RouteOutcome (*)(SyncState&, std::string_view, const nlohmann::json&,
                                        std::string&);

// Pairs the name a caller uses with a plain function pointer. Handlers made from templates fit
// too, since each instance is an ordinary function.
struct Command {
  std::string_view name;
  CommandHandler handler;
};

// The size must equal the number of rows. One too small does not compile; one too large adds a row
// with an empty name and a null handler, which a call with an empty name would reach.
constexpr std::array<Command, 19> kCommands{{
    {"scan_folder", scan_folder},
    {"read_file", read_file},
    {"add_sync_job", job_command<&SyncDb::add_job>},
    {"remove_sync_job", remove_sync_job},
    {"get_sync_jobs", get_sync_jobs},
    {"get_sync_log", get_sync_log},
    {"start_sync", start_sync_command},
    {"link_sync_job", job_command<&SyncDb::link_job>},
    {"scan_sync_files", scan_sync_files},
    {"link_and_scan_sync_files", link_and_scan_sync_files},
    {"record_sync_file", record_sync_file},
    {"get_sync_files", get_sync_files},
    {"cancel_upload", cancel_upload},
    {"start_sync_uploads", answered<start_sync_uploads>},
    {"add_sync_uploads", answered<add_sync_uploads>},
    {"next_sync_uploads", answered<next_sync_uploads>},
    {"view_sync_album", answered<view_sync_album>},
    {"create_sync_folder", answered<create_sync_folder>},
    {"create_sync_folders", answered<create_sync_folders>},
}};

}  // namespace

// Rethrows the exception being handled to learn its type, so calling it with none in flight ends
// the program. A std::runtime_error("disk full") gives ": disk full"; something not derived from
// std::exception gives an empty string.
std::string current_exception_suffix() {
  try {
    throw;
  } catch (const std::exception& error) {
    return std::string(": ") + error.what();
  } catch (...) {
    return {};
  }
}

CountingGate& read_file_gate() {
  // Created on the first call and shared by all threads; the language makes that first
  // initialisation happen once even when several threads arrive together.
  static CountingGate gate(kReadsAtOnce);
  return gate;
}

// Runs body with the database and keeps its JSON in a string of its own. A body that fails after
// writing part of its answer thus adds nothing but the error text to out.
RouteOutcome run_database_command(SyncState& state, std::string_view name,
                                  const DatabaseCommandBody& body, std::string& out) noexcept {
  // Remembers where this answer begins, so that cutting out back keeps whatever the caller had
  // already put there.
  const std::size_t answer_start = out.size();
  try {
    std::string json;
    // The body's result comes back through with_database, so one check covers a failure of either.
    auto ran = state.with_database([&](SyncDb& database) { return body(database, json); });
    if (!ran) return answer_failure(out, ran);
    out += json;
    return RouteOutcome::success;
  } catch (...) {
    // The guard inside with_database has already marked the lock broken.
    return answer_exception(name, out, answer_start);
  }
}

// Looks the name up by exact comparison, row by row. An unknown name leaves out untouched and is
// told apart from a command that failed.
RouteOutcome route_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                           std::string& out) {
  for (const auto& command : kCommands) {
    if (command.name != name) continue;
    const std::size_t answer_start = out.size();
    try {
      // Passes the table's own name, which points to a literal and lasts as long as the program.
      // Handlers use it for their argument errors and failure texts.
      return command.handler(state, command.name, args, out);
    } catch (...) {
      // Catches what a handler throws outside the database steps, for example while reading
      // arguments or scanning, and removes any half-written answer.
      return answer_exception(command.name, out, answer_start);
    }
  }
  return RouteOutcome::unknown_command;
}

}  // namespace tavrin
