/*
 * Checks how two desktop choices, staying in the tray and starting at login, are read from
 * arguments, stored, and turned into an autostart entry. The first cases call plain functions that
 * quote the program's path, write the entry's text, pick its place from the environment and parse
 * the arguments. The later ones drive the state object over files in a temporary directory. There
 * the order matters: configure comes before a change can be stored, and a tray must be reported
 * before the tray choice can be turned on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app_paths.hpp"
#include "desktop_options.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

// A file that cannot be opened reads as an empty string, so a search for expected text fails as a
// normal check instead of throwing.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopExecWord, QuotesWhatTheEntrysRulesNeed) {
  struct Case {
    const char* program;
    const char* word;
  };
  // Two separate rules meet here. A percent sign is doubled, because it starts a field code in an
  // Exec line, but needs no quotes: `/opt/100%/tavrin` stays bare. A space or a semicolon puts the
  // word in double quotes, and inside those `$`, `"`, a backquote and a backslash each get a
  // backslash as well.
  const Case cases[] = {
      {"/usr/bin/tavrin-desktop", "/usr/bin/tavrin-desktop"},
      {"/home/a b/tavrin-desktop", R"("/home/a b/tavrin-desktop")"},
      {"/opt/100%/tavrin", "/opt/100%%/tavrin"},
      {R"(/x/$HOME"`\y)", R"("/x/\$HOME\"\`\\y")"},
      {"/x/semi;colon", R"("/x/semi;colon")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_word(c.program), c.word) << c.program;
}

TEST(AutostartEntry, StartsTheProgramAndInTheTrayWhenAsked) {
  const auto plain = autostart_entry("/usr/bin/tavrin-desktop", false);
  // The line breaks on both sides pin the whole line, so a stray argument after the program would
  // fail the search.
  EXPECT_NE(plain.find("\nExec=/usr/bin/tavrin-desktop\n"), std::string::npos) << plain;
  EXPECT_TRUE(plain.starts_with("[Desktop Entry]\nType=Application\n")) << plain;
  const auto hidden = autostart_entry("/a b/tavrin-desktop", true);
  // The flag stands outside the quotes; within them it would be part of the program's path.
  EXPECT_NE(hidden.find("\nExec=\"/a b/tavrin-desktop\" --in-tray\n"), std::string::npos) << hidden;
}

TEST(AutostartEntryFile, FollowsXdgConfigHomeWhenAbsoluteElseHome) {
  struct Case {
    // An empty optional stands for a variable that is not set.
    std::optional<std::string> config_home;
    std::optional<std::string> home;
    const char* expected;  // nullptr: fails
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/autostart/app.id.desktop"},
      {"relative/cfg", "/home/u", "/home/u/.config/autostart/app.id.desktop"},
      {std::nullopt, "/home/u", "/home/u/.config/autostart/app.id.desktop"},
      {std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    // The environment is passed in as two functions, so the process's own variables play no part.
    // The second one answers nothing, which leaves the last case without a directory to build on.
    const PathEnvironment env{[&c](const char* name) -> std::optional<std::string> {
                                // Comparing through a string_view compares the characters; two
                                // plain pointers would compare by address.
                                if (std::string_view(name) == "XDG_CONFIG_HOME")
                                  return c.config_home;
                                if (std::string_view(name) == "HOME") return c.home;
                                return std::nullopt;
                              },
                              [] { return std::optional<std::string>(); }};
    const auto file = autostart_entry_file(env, "app.id");
    if (c.expected == nullptr) {
      EXPECT_FALSE(file.ok());
    } else {
      ASSERT_TRUE(file.ok()) << file.error();
      EXPECT_EQ(file.value(), c.expected);
    }
  }
}

TEST(DesktopOptionsArgs, BothFlagsAreRequiredBooleans) {
  struct Case {
    const char* args;
    const char* failure;  // nullptr: read
  };
  // A missing key, a null and a value of another type each have their own text, and null is not
  // taken as false.
  const Case cases[] = {
      {R"({"keepInTray": true, "startAtLogin": false})", nullptr},
      {R"({"startAtLogin": false})",
       "invalid args `keepInTray` for command `set_desktop_options`: command set_desktop_options "
       "missing required key keepInTray"},
      {R"({"keepInTray": true, "startAtLogin": null})",
       "invalid args `startAtLogin` for command `set_desktop_options`: invalid type: null, "
       "expected a boolean"},
      {R"({"keepInTray": "yes", "startAtLogin": false})",
       "invalid args `keepInTray` for command `set_desktop_options`: invalid type: string "
       "\"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto read = read_desktop_options_args(nlohmann::json::parse(c.args));
    if (c.failure == nullptr) {
      EXPECT_TRUE(read.ok()) << c.args << ": " << (read ? "" : read.error());
    } else {
      // A read that succeeds compares as the word "read", so an unexpected success shows as a
      // mismatch instead of being asked for an error it does not have.
      EXPECT_EQ(read ? std::string("read") : read.error(), c.failure) << c.args;
    }
  }
}

TEST(DesktopOptionsState, KeepsTheOptionsAndTheAutostartEntryInStep) {
  TempDir dir;
  // The test makes neither the data nor the autostart directory itself before asking for a change.
  const auto options_file = dir.path() / "data" / "desktop-options.json";
  const auto autostart = dir.path() / "config" / "autostart" / "app.id.desktop";
  DesktopOptionsState state;
  EXPECT_EQ(state.change({false, true}).error(),
            "desktop options not available: no data directory");
  state.configure(options_file, autostart, "/usr/bin/tavrin-desktop");
  EXPECT_FALSE(state.current().keep_in_tray) << "off until chosen";

  // The tray choice is refused while no tray has been reported, even with the login choice left
  // off.
  EXPECT_EQ(state.change({true, false}).error(),
            "Keep running in the tray needs a tray on the desktop, and none shows the program's "
            "icon");
  state.set_tray_shown(true);
  ASSERT_TRUE(state.change({true, true}).ok());
  EXPECT_NE(read_all(autostart).find("Exec=/usr/bin/tavrin-desktop --in-tray\n"),
            std::string::npos);
  // Both sides are parsed, so key order and spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(state.answer()),
            nlohmann::json::parse(R"({"keepInTray":true,"startAtLogin":true,"trayShown":true})"));

  // A later start reads them back; the tray host may be gone, and turning off still works.
  DesktopOptionsState later;
  later.configure(options_file, autostart, "/usr/bin/tavrin-desktop");
  EXPECT_TRUE(later.current().keep_in_tray);
  EXPECT_TRUE(later.current().start_at_login);
  ASSERT_TRUE(later.change({false, true}).ok());
  EXPECT_NE(read_all(autostart).find("Exec=/usr/bin/tavrin-desktop\n"), std::string::npos)
      << "without the tray option the program starts with its window";
  ASSERT_TRUE(later.change({false, false}).ok());
  // Turning the login choice off removes the entry's file; it does not leave one behind that is
  // marked as disabled.
  EXPECT_FALSE(std::filesystem::exists(autostart));
}

TEST(DesktopOptionsState, AFileThatIsNotOptionsCountsAsNone) {
  TempDir dir;
  const auto file = dir.write("desktop-options.json", "not json");
  DesktopOptionsState state;
  // Configuring over unparsable contents still works and leaves both choices off.
  state.configure(file, dir.path() / "autostart.desktop", "/p");
  EXPECT_FALSE(state.current().keep_in_tray);
  EXPECT_FALSE(state.current().start_at_login);
}

}  // namespace
}  // namespace tavrin
