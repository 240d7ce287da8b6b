#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_registry.hpp"
#include "desktop_options.hpp"
#include "sync_album_commands.hpp"
#include "sync_commands.hpp"
#include "sync_state.hpp"
#include "sync_test_support.hpp"
#include "sync_upload_commands.hpp"
#include "sync_uploads.hpp"

namespace tavrin {

enum class RouteOutcome { unknown_command, success, failure };

// `text` holds what the router wrote for either outcome: JSON on success, the error text on
// failure.
struct Answer {
  RouteOutcome outcome;
  std::string text;
};

// The GTK-free commands over one state, registered as the program registers them, each call run
// on the calling thread.
class Commands {
 public:
  explicit Commands(SyncState& state) : chosen_(state) {
    register_sync_commands(registry_, state, reads_, chosen_);
    register_sync_upload_commands(registry_, state, runs_, chosen_);
    register_sync_album_commands(registry_);
    register_desktop_option_commands(registry_, desktop_options_);
  }

  Answer operator()(std::string_view name, const nlohmann::json& args) const {
    if (registry_.find(name) == nullptr) return {RouteOutcome::unknown_command, ""};
    auto answer = call_and_wait(registry_, name, args);
    if (!answer) return {RouteOutcome::failure, answer.error()};
    return {RouteOutcome::success, std::move(answer).value()};
  }

  CommandRegistry& registry() { return registry_; }
  CountingGate& reads() { return reads_; }
  SyncUploadRuns& runs() { return runs_; }
  ChosenFolders& chosen() { return chosen_; }

 private:
  ChosenFolders chosen_;
  CountingGate reads_{kReadsAtOnce};
  SyncUploadRuns runs_;
  DesktopOptionsState desktop_options_;
  CommandRegistry registry_;
};

// Keeps `folder` as one the user chose with the folder chooser, as picking it there does.
inline void choose_folder(SyncState& state, const std::string& folder) {
  ASSERT_TRUE(ChosenFolders(state).choose(folder)) << folder;
}

// One call with commands of its own: for commands that keep nothing between calls.
inline Answer call(SyncState& state, std::string_view name, const nlohmann::json& args) {
  return Commands(state)(name, args);
}

// The same, in the router's old form: the answer or the failure text appended to `out`.
inline RouteOutcome route_command(SyncState& state, std::string_view name,
                                  const nlohmann::json& args, std::string& out) {
  auto answer = call(state, name, args);
  out += answer.text;
  return answer.outcome;
}

// A state with a database in a fresh directory.
struct OpenState {
  TempDir dir;
  std::unique_ptr<SyncState> state = SyncState::open(dir.path());
  Commands commands{*state};

  Answer operator()(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    return commands(name, args);
  }
  void choose(const std::string& folder) {
    ASSERT_TRUE(commands.chosen().choose(folder)) << folder;
  }
  // The parsed answer of a call that must succeed.
  nlohmann::json ok(std::string_view name, const nlohmann::json& args) {
    const auto answer = (*this)(name, args);
    EXPECT_EQ(answer.outcome, RouteOutcome::success) << name << " " << answer.text;
    return nlohmann::json::parse(answer.outcome == RouteOutcome::success ? answer.text : "null");
  }
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    (void)state->with_database([&](SyncDb& db) -> Result<void> {
      out = query_rows(db.connection_for_tests(), sql);
      return {};
    });
    return out;
  }
};

inline std::string args_text(std::string_view key, std::string_view command,
                             std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// `missing("id", "x")` gives "invalid args `id` for command `x`: command x missing required key
// id".
inline std::string missing(std::string_view key, std::string_view command) {
  return args_text(key, command,
                   "command " + std::string(command) + " missing required key " + std::string(key));
}

// Good arguments with one key changed, or left out.
inline nlohmann::json with_arg(nlohmann::json args, const char* key, const nlohmann::json& value) {
  // `args` is a copy, so one set of good arguments can serve many cases.
  args[key] = value;
  return args;
}
inline nlohmann::json without_arg(nlohmann::json args, const char* key) {
  args.erase(key);
  return args;
}

// Calls that must fail on their arguments with exactly `text`, and change nothing.
struct ArgumentCase {
  std::string command;
  nlohmann::json args;
  std::string text;
};

inline void expect_argument_failures(const std::vector<ArgumentCase>& cases) {
  OpenState s;
  for (const auto& c : cases) {
    const auto answer = s(c.command, c.args);
    EXPECT_EQ(answer.outcome, RouteOutcome::failure) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.text, c.text) << c.command << " " << c.args.dump();
  }
  // An empty job list after the last case shows that no refused call left a job behind.
  EXPECT_EQ(s("get_sync_jobs").text, "[]");
}

}  // namespace tavrin
