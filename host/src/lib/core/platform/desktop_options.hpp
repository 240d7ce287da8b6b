#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command_registry.hpp"
#include "result.hpp"

namespace tavrin {

// How the program lives on the desktop, chosen by the user; both off until chosen.
struct DesktopOptions {
  bool keep_in_tray = false;    // closing the window hides it; the tray's "Quit" ends the program
  bool start_at_login = false;  // an XDG autostart entry starts the program with the session
};

// The argument that starts the program with its window hidden in the tray, as the autostart
// entry does when the tray option is on.
inline constexpr std::string_view kStartInTrayArgument = "--in-tray";

// The text of a desktop entry's Exec key for `program`: quoted where the entry's rules need it,
// with '%' doubled.
std::string desktop_exec_word(std::string_view program);

// The autostart entry that starts `program` with the session (hidden in the tray when `in_tray`).
std::string autostart_entry(std::string_view program, bool in_tray);

// "set_desktop_options": {keepInTray, startAtLogin}, both booleans.
Result<DesktopOptions> read_desktop_options_args(const nlohmann::json& args);

// The options, kept in one small JSON file of the data directory, and the autostart entry that
// follows them. Thread-safe; the file is read once, when configured.
class DesktopOptionsState {
 public:
  // Until configured (no data directory), the options stay off and cannot be changed.
  void configure(std::filesystem::path options_file, std::filesystem::path autostart_file,
                 std::string program);

  DesktopOptions current() const;
  // Whether a tray host shows the program's icon: keeping running in the tray needs one.
  void set_tray_shown(bool shown);
  bool tray_shown() const;

  // Keeps the options and writes or removes the autostart entry; the options as they are then.
  Result<DesktopOptions> change(DesktopOptions wanted);

  // {keepInTray, startAtLogin, trayShown}
  std::string answer() const;

 private:
  mutable std::mutex mutex_;
  bool configured_ = false;
  std::filesystem::path options_file_;
  std::filesystem::path autostart_file_;
  std::string program_;
  DesktopOptions options_;
  bool tray_shown_ = false;
};

// "get_desktop_options" and "set_desktop_options".
void register_desktop_option_commands(CommandRegistry& registry, DesktopOptionsState& state);

}  // namespace tavrin
