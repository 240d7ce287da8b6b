/*
 * Keeps two desktop choices, staying in the tray and starting at login, in a small JSON file,
 * along with an autostart entry that follows them. A page call's arguments become a
 * DesktopOptions, which change() checks against the tray, writes to disk and then takes over in
 * memory. configure() has to run before change() can succeed, since it supplies both paths and the
 * program to start. One mutex guards all of the state, and each public method takes it for itself.
 */
#include "desktop_options.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "app_config.hpp"
#include "command_args.hpp"

namespace tavrin {
namespace {

constexpr const char* kNeedsATray =
    "Keep running in the tray needs a tray on the desktop, and none shows the program's icon";
constexpr const char* kNotConfigured = "desktop options not available: no data directory";

// Written beside the file and renamed over it, so a crash leaves the old or the new file.
Result<void> write_whole_file(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  // The error is not looked at here: if the folder could not be made, opening the temporary file
  // fails and is reported below.
  std::filesystem::create_directories(file.parent_path(), error);
  const auto temporary = std::filesystem::path(file.string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text can still fail to reach the disk, so it is flushed before the stream's state
    // is tested. The enclosing block then closes the file before it is renamed.
    out.flush();
    if (!out) {
      return fail("Failed to write " + file.string() + ": " + std::strerror(errno));  // NOLINT
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) return fail("Failed to write " + file.string() + ": " + error.message());
  return {};
}

// A missing or unreadable file gives the defaults, with both options off.
DesktopOptions read_options_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // With false as the last argument, a syntax error yields a discarded value instead of an
  // exception, and that value is not an object. Each key is then read on its own, so one of the
  // wrong type keeps its default without losing the other.
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return {};
  DesktopOptions options;
  if (json.contains("keepInTray") && json["keepInTray"].is_boolean()) {
    options.keep_in_tray = json["keepInTray"].get<bool>();
  }
  if (json.contains("startAtLogin") && json["startAtLogin"].is_boolean()) {
    options.start_at_login = json["startAtLogin"].get<bool>();
  }
  return options;
}

bool needs_quotes(std::string_view word) {
  return word.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

}  // namespace

// Inside quotes, a double quote, backtick, dollar sign or backslash gets a backslash before it;
// '%' is doubled whether quoted or not. So /opt/my app/a$b becomes "/opt/my app/a\$b", while
// /opt/50% becomes /opt/50%% without quotes.
std::string desktop_exec_word(std::string_view program) {
  std::string word;
  const bool quoted = needs_quotes(program);
  if (quoted) word += '"';
  for (const char c : program) {
    if (c == '%') {
      word += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
    word += c;
  }
  if (quoted) word += '"';
  return word;
}

std::string autostart_entry(std::string_view program, bool in_tray) {
  std::string exec = desktop_exec_word(program);
  // Added after the program's word is finished, so it stays outside any quotes and counts as a
  // separate argument.
  if (in_tray) exec += " " + std::string(kStartInTrayArgument);
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry += config::kProductName;
  entry += "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return entry;
}

// Both keys must be present and boolean. Missing and null ones are turned away before
// optional_flag is reached, so its false fallback does not quietly settle a choice.
Result<DesktopOptions> read_desktop_options_args(const nlohmann::json& args) {
  const CommandArgs read("set_desktop_options", args);
  DesktopOptions options;
  for (auto [key, into] : {std::pair{"keepInTray", &options.keep_in_tray},
                           std::pair{"startAtLogin", &options.start_at_login}}) {
    if (!args.is_object() || !args.contains(key)) return read.text(key).take_failure();
    if (args.at(key).is_null()) {
      return fail("invalid args `" + std::string(key) +
                  "` for command `set_desktop_options`: invalid type: null, expected a boolean");
    }
    auto flag = read.optional_flag(key, false);
    if (!flag) return std::move(flag).take_failure();
    *into = flag.value();
  }
  return options;
}

void DesktopOptionsState::configure(std::filesystem::path options_file,
                                    std::filesystem::path autostart_file, std::string program) {
  const std::scoped_lock lock(mutex_);
  // The file is read before its path is moved into the member on the next line.
  options_ = read_options_file(options_file);
  options_file_ = std::move(options_file);
  autostart_file_ = std::move(autostart_file);
  program_ = std::move(program);
  configured_ = true;
}

DesktopOptions DesktopOptionsState::current() const {
  const std::scoped_lock lock(mutex_);
  return options_;
}

void DesktopOptionsState::set_tray_shown(bool shown) {
  const std::scoped_lock lock(mutex_);
  tray_shown_ = shown;
}

bool DesktopOptionsState::tray_shown() const {
  const std::scoped_lock lock(mutex_);
  return tray_shown_;
}

// The tray is demanded only when the option goes from off to on. If it is already on and the tray
// has since gone, a change to start_at_login still goes through.
Result<DesktopOptions> DesktopOptionsState::change(DesktopOptions wanted) {
  const std::scoped_lock lock(mutex_);
  if (!configured_) return fail(kNotConfigured);
  // Turning the option off always works; turning it on needs a tray to come back from.
  if (wanted.keep_in_tray && !options_.keep_in_tray && !tray_shown_) return fail(kNeedsATray);
  // The entry is written again on each change that leaves login start on, because its command line
  // depends on keep_in_tray too.
  if (wanted.start_at_login) {
    auto written =
        write_whole_file(autostart_file_, autostart_entry(program_, wanted.keep_in_tray));
    if (!written) return std::move(written).take_failure();
  } else {
    std::error_code error;
    // Removing a file that is not there sets no error, so turning the option off twice works.
    std::filesystem::remove(autostart_file_, error);
    if (error) {
      return fail("Failed to remove " + autostart_file_.string() + ": " + error.message());
    }
  }
  const nlohmann::json stored{{"keepInTray", wanted.keep_in_tray},
                              {"startAtLogin", wanted.start_at_login}};
  auto saved = write_whole_file(options_file_, stored.dump());
  if (!saved) return std::move(saved).take_failure();
  // Reached only once both disk steps have succeeded, so a failed change leaves the options in
  // memory as they were.
  options_ = wanted;
  return options_;
}

// Takes the mutex itself, and a std::mutex cannot be locked twice by one thread, so it must not be
// called from a method that already holds it.
std::string DesktopOptionsState::answer() const {
  const std::scoped_lock lock(mutex_);
  return nlohmann::json{{"keepInTray", options_.keep_in_tray},
                        {"startAtLogin", options_.start_at_login},
                        {"trayShown", tray_shown_}}
      .dump();
}

// The handlers hold `state` by reference, so it must outlive the commands in the registry.
void register_desktop_option_commands(CommandRegistry& registry, DesktopOptionsState& state) {
  registry.add("get_desktop_options", CommandPlace::main_thread, read_no_args,
               [&state](NoArgs) -> Result<std::string> { return state.answer(); });
  registry.add(
      "set_desktop_options", CommandPlace::main_thread,
      +[](const CommandArgs& args) { return read_desktop_options_args(args.all()); },
      [&state](const DesktopOptions& wanted) -> Result<std::string> {
        auto changed = state.change(wanted);
        if (!changed) return std::move(changed).take_failure();
        return state.answer();
      });
}

}  // namespace tavrin
