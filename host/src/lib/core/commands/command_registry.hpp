#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_args.hpp"
#include "result.hpp"

namespace tavrin {

// Where the bridge runs a command's handler.
enum class CommandPlace {
  main_thread,  // the GTK main thread: anything that touches a window or the desktop
  worker,       // a shared worker thread: short file and database work
  own_thread,   // a thread of its own: work that may wait long and must hold no shared worker
  // one thread that runs these calls one after another, in the order the page sent them: file
  // work whose order the page relies on (a store's set, then its save), kept off the window
  in_order,
};

// The one answer of a call: compact JSON, or the failure text the page receives. Copies share
// it, any thread may answer, and only the first answer counts; a call dropped without an answer
// is answered with a failure, so that no page promise waits forever.
class CommandReply {
 public:
  using Deliver = std::function<void(Result<std::string>)>;

  explicit CommandReply(Deliver deliver);
  void operator()(Result<std::string> answer) const;

 private:
  struct Shared {
    explicit Shared(Deliver d) : deliver(std::move(d)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared();
    std::mutex mutex;
    Deliver deliver;  // empty once used
  };
  std::shared_ptr<Shared> shared_;
};

// A command that takes no arguments.
struct NoArgs {};
Result<NoArgs> read_no_args(const CommandArgs& args);
// The arguments as given, for a handler that reads them itself.
Result<nlohmann::json> read_args_as_given(const CommandArgs& args);

struct RegisteredCommand {
  std::string name;
  CommandPlace place = CommandPlace::worker;
  // Reads the arguments and does nothing else: the argument errors of the command.
  std::function<Result<void>(const nlohmann::json&)> check_args;
  // Reads the arguments and runs the handler, which answers through the reply exactly once, now
  // or later. Nothing thrown leaves it: an exception is answered as a failure.
  std::function<void(const nlohmann::json&, CommandReply)> run;
};

// Every command the page can call, by name: each module registers its own, with the reader of its
// arguments, its handler and the place it runs.
class CommandRegistry {
 public:
  // `read` turns the arguments into `Args` or gives the argument failure. `handle` is either
  // `Result<std::string>(Args&)`, answering at once, or `void(Args, CommandReply)`, answering when
  // it can.
  template <class Args, class Handler>
  void add(const std::string& name, CommandPlace place, Result<Args> (*read)(const CommandArgs&),
           Handler handle) {
    RegisteredCommand command;
    command.name = name;
    command.place = place;
    command.check_args = [read, name](const nlohmann::json& args) -> Result<void> {
      auto read_args = read(CommandArgs(name, args));
      if (!read_args) return std::move(read_args).take_failure();
      return {};
    };
    command.run = [read, name, handle = std::move(handle)](const nlohmann::json& args,
                                                           CommandReply reply) {
      try {
        auto read_args = read(CommandArgs(name, args));
        if (!read_args) {
          reply(std::move(read_args).take_failure());
          return;
        }
        if constexpr (std::is_invocable_v<const Handler&, Args&&, CommandReply>) {
          handle(std::move(read_args).value(), reply);
        } else {
          reply(handle(read_args.value()));
        }
      } catch (...) {
        reply(unexpected_failure(name));
      }
    };
    insert(std::move(command));
  }

  const RegisteredCommand* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Inside a catch block: "command <name> failed unexpectedly", with ": <what>" for a
  // std::exception.
  static Failure unexpected_failure(std::string_view name);

 private:
  void insert(RegisteredCommand command);

  std::map<std::string, RegisteredCommand, std::less<>> commands_;
};

// The bridge's text for a name that no module registered.
std::string unknown_command_text(std::string_view name);

// Runs `name` on the calling thread, whatever its place, and waits for its answer; an unknown
// name fails with unknown_command_text. For tests and tools that have no main loop.
Result<std::string> call_and_wait(const CommandRegistry& registry, std::string_view name,
                                  const nlohmann::json& args);

}  // namespace tavrin
