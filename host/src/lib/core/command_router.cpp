#include "command_router.hpp"

#include <array>
#include <exception>

#include "command_args.hpp"
#include "file_reader.hpp"
#include "folder_scanner.hpp"
#include "json_out.hpp"
#include "native_sync.hpp"
#include "page_file_grants.hpp"
#include "sync_db.hpp"

namespace tavrin {
namespace {

constexpr std::int64_t kDefaultLogLimit = 50;

RouteOutcome answer_failure(std::string& out, std::string_view text) {
  out += text;
  return RouteOutcome::failure;
}

template <class T>
RouteOutcome answer_failure(std::string& out, const Result<T>& failed) {
  return answer_failure(out, failed.error());
}

// The body's record or list as JSON, or its failure.
template <class T>
Result<void> append_result(Result<T> result, std::string& json) {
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
  out += current_exception_suffix();
  return RouteOutcome::failure;
}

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
  const auto pass = read_file_gate().enter();
  auto read = append_file_as_json_bytes(path.value(), out);
  if (!read) return answer_failure(out, read);
  return RouteOutcome::success;
}

// The file's bytes for our page without a JSON reply: a one-time URL of the page scheme.
RouteOutcome open_file_for_page(SyncState&, std::string_view name, const nlohmann::json& args,
                                std::string& out) {
  auto path = CommandArgs(name, args).text("path");
  if (!path) return answer_failure(out, path);
  auto granted = page_file_grants().grant(path.value());
  if (!granted) return answer_failure(out, granted);
  out +=
      nlohmann::ordered_json{{"url", granted.value().url}, {"size", granted.value().size}}.dump();
  return RouteOutcome::success;
}

RouteOutcome add_sync_job(SyncState& state, std::string_view name, const nlohmann::json& args,
                          std::string& out) {
  const CommandArgs reader(name, args);
  auto local_path = reader.text("localPath");
  if (!local_path) return answer_failure(out, local_path);
  auto album_id = reader.text("albumId");
  if (!album_id) return answer_failure(out, album_id);
  auto folder_name = reader.text("folderName");
  if (!folder_name) return answer_failure(out, folder_name);
  return run_database_command(
      state, name,
      [&](SyncDb& database, std::string& json) {
        return append_result(
            database.add_job(local_path.value(), album_id.value(), folder_name.value()), json);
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
        auto removed = database.remove_job(job_id.value());
        if (!removed) return removed;
        json += "null";
        return {};
      },
      out);
}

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

using CommandHandler = RouteOutcome (*)(SyncState&, std::string_view, const nlohmann::json&,
                                        std::string&);

struct Command {
  std::string_view name;
  CommandHandler handler;
};

constexpr std::array<Command, 8> kCommands{{
    {"scan_folder", scan_folder},
    {"read_file", read_file},
    {"open_file_for_page", open_file_for_page},
    {"add_sync_job", add_sync_job},
    {"remove_sync_job", remove_sync_job},
    {"get_sync_jobs", get_sync_jobs},
    {"get_sync_log", get_sync_log},
    {"start_sync", start_sync_command},
}};

}  // namespace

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
  static CountingGate gate(kReadsAtOnce);
  return gate;
}

RouteOutcome run_database_command(SyncState& state, std::string_view name,
                                  const DatabaseCommandBody& body, std::string& out) noexcept {
  const std::size_t answer_start = out.size();
  try {
    std::string json;
    auto ran = state.with_database([&](SyncDb& database) { return body(database, json); });
    if (!ran) return answer_failure(out, ran);
    out += json;
    return RouteOutcome::success;
  } catch (...) {
    // The guard inside with_database has already marked the lock broken.
    return answer_exception(name, out, answer_start);
  }
}

RouteOutcome route_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                           std::string& out) {
  for (const auto& command : kCommands) {
    if (command.name != name) continue;
    const std::size_t answer_start = out.size();
    try {
      return command.handler(state, command.name, args, out);
    } catch (...) {
      return answer_exception(command.name, out, answer_start);
    }
  }
  return RouteOutcome::unknown_command;
}

}  // namespace tavrin
