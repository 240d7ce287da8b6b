/*
 * Keeps the commands by name and makes sure each call is answered once. Running a command hands it
 * a CommandReply, whose copies share one delivery function; the first answer takes that function
 * out, and if none comes, the destruction of the last copy delivers a failure.
 */
#include "command_registry.hpp"

#include <exception>
#include <future>
#include <stdexcept>

namespace tavrin {

CommandReply::CommandReply(Deliver deliver)
    : shared_(std::make_shared<Shared>(std::move(deliver))) {}

void CommandReply::operator()(Result<std::string> answer) const {
  Deliver deliver;
  {
    const std::lock_guard lock(shared_->mutex);
    // Taken out under the lock but called after it, so delivery never runs with the mutex held.
    // The reset is needed because a moved-from std::function has no guaranteed state.
    deliver = std::move(shared_->deliver);
    shared_->deliver = nullptr;
  }
  if (deliver) deliver(std::move(answer));
}

CommandReply::Shared::~Shared() {
  if (deliver) deliver(fail("the command ended without an answer"));
}

Result<NoArgs> read_no_args(const CommandArgs& /*args*/) {
  return NoArgs{};
}

Result<nlohmann::json> read_args_as_given(const CommandArgs& args) {
  return args.all();
}

Failure CommandRegistry::unexpected_failure(std::string_view name) {
  std::string text = "command " + std::string(name) + " failed unexpectedly";
  try {
    // Rethrows the exception being handled to learn its type; outside a catch block this would end
    // the program.
    throw;
  } catch (const std::exception& error) {
    text += ": ";
    text += error.what();
  } catch (...) {
  }
  return fail(std::move(text));
}

void CommandRegistry::insert(RegisteredCommand command) {
  // Copied first, because `command` is moved from in the same call that uses the name as key.
  const std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

const RegisteredCommand* CommandRegistry::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Result<std::string> call_and_wait(const CommandRegistry& registry, std::string_view name,
                                  const nlohmann::json& args) {
  const RegisteredCommand* command = registry.find(name);
  if (command == nullptr) return fail(unknown_command_text(name));
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto answered = promise->get_future();
  command->run(args, CommandReply([promise](Result<std::string> answer) {
                 promise->set_value(std::move(answer));
               }));
  return answered.get();
}

}  // namespace tavrin
