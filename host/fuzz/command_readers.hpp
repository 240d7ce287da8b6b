#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_registry.hpp"
#include "services.hpp"

namespace tavrin::fuzz {

// Every command the page can call, each with the code that reads its arguments, so that a harness
// can hand them anything. The program's commands and the settings store's come from the core's
// registry; the platform commands the shell registers are read by the readers the shell gives
// them, since the shell needs a window to be built.
class CommandReaders {
 public:
  // The core's services keep their database and stores in `scratch`.
  explicit CommandReaders(const std::filesystem::path& scratch);
  CommandReaders(const CommandReaders&) = delete;
  CommandReaders& operator=(const CommandReaders&) = delete;
  ~CommandReaders();

  // The names read, sorted.
  std::vector<std::string> names() const;
  // Hands `args` to every command's reader. The settings store's commands read their arguments
  // in their handlers, so those run, on stores of their own for this call, whose files are
  // removed afterwards.
  void read_all(const nlohmann::json& args) const;

 private:
  struct Reader {
    std::string name;
    std::function<void(const nlohmann::json&)> read;
  };

  std::filesystem::path stores_dir_;
  std::unique_ptr<Services> services_;
  CommandRegistry registry_;
  std::vector<Reader> readers_;
};

}  // namespace tavrin::fuzz
