/*
 * Checks the lexical path functions, the lookup of standard directories and the path commands
 * built on them. The text functions get plain strings and need no file system. The directory
 * lookup takes its variables and home from a PathEnvironment, which the tests fill by hand so that
 * the machine's real settings cannot change a result. The command test registers everything in a
 * CommandRegistry and compares either the JSON answer or the exact failure text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "path_utilities.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

// Nothing is looked up on disk, so a symbolic link before a ".." is not followed.
TEST(PathText, TakesPathsApartAndPutsThemTogetherLexically) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* dirname;
    const char* basename;
    const char* extname;
  };
  // Above the root a ".." is dropped, so /../../etc becomes /etc, but a relative path must keep
  // it: ../a/../../b becomes ../../b. The dirname is cut from the text as given and not
  // normalized, which is why a//b/./c/.. keeps its double slash and dots. A dot that starts a name
  // begins no extension, so .profile has none while .config.bak has .bak.
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"/a", "/a", "/", "a", ""},
      {"/a/b/", "/a/b", "/a", "b", ""},
      {"a//b/./c/../d/", "a/b/d", "a//b/./c/..", "d", ""},
      {"/../../etc", "/etc", "/../..", "etc", ""},
      {"../a/../../b", "../../b", "../a/../..", "b", ""},
      {"./..", "..", ".", "..", ""},
      {"photos/a.tar.gz", "photos/a.tar.gz", "photos", "a.tar.gz", ".gz"},
      {"/home/u/.profile", "/home/u/.profile", "/home/u", ".profile", ""},
      {"/home/u/.config.bak", "/home/u/.config.bak", "/home/u", ".config.bak", ".bak"},
      {"a.", "a.", ".", "a.", "."},
      {"dir.d/file", "dir.d/file", "dir.d", "file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_path(c.path), c.normalized);
    EXPECT_EQ(path_dirname(c.path), c.dirname);
    EXPECT_EQ(path_basename(c.path), c.basename);
    EXPECT_EQ(path_extname(c.path), c.extname);
    // Reading the first character is fine for the empty path too, since a C string then holds its
    // closing NUL there.
    EXPECT_EQ(path_is_absolute(c.path), c.path[0] == '/');
  }
  // The given ending is removed only when the name ends with it and something is left over: a.png
  // gives a, but .png stays whole.
  EXPECT_EQ(path_basename("/p/a.png", ".png"), "a");
  EXPECT_EQ(path_basename("/p/.png", ".png"), ".png");
  EXPECT_EQ(path_basename("/p/a.png", "png.jpg"), "a.png");
}

TEST(PathText, JoinsAndResolvesLikeAShellChangingDirectory) {
  struct Case {
    std::vector<std::string> parts;
    const char* joined;
    const char* resolved;  // from /work
  };
  // The two differ on absolute parts. Joining a, /b and c keeps all three and gives a/b/c, while
  // resolving starts again at /b and gives /b/c. Without an absolute part resolving starts from
  // /work, so two ".." and x climb past the root and end at /x.
  const Case cases[] = {
      {{}, ".", "/work"},
      {{"", ""}, ".", "/work"},
      {{"a", "b"}, "a/b", "/work/a/b"},
      {{"/a", "b", "../c"}, "/a/c", "/a/c"},
      {{"a", "/b", "c"}, "a/b/c", "/b/c"},
      {{"/a", "/b"}, "/a/b", "/b"},
      {{"..", "..", "x"}, "../../x", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.parts).dump());
    EXPECT_EQ(join_paths(c.parts), c.joined);
    EXPECT_EQ(resolve_paths(c.parts, "/work"), c.resolved);
  }
}

// The environment a test sets: only the variables given exist.
PathEnvironment environment(const std::map<std::string, std::string>& vars,
                            const std::optional<std::string>& from_user_database = std::nullopt) {
  // Both lambdas capture by copy because the returned object outlives the arguments of this
  // function.
  return PathEnvironment{
      .getenv = [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        // A variable that is not in the map answers nullopt, as one that is not set; a variable
        // given as empty text would still be answered as text.
        if (it == vars.end()) return std::nullopt;
        return it->second;
      },
      .home_from_user_database = [from_user_database] { return from_user_database; },
  };
}

TEST(StandardDirectories, FollowTheVariablesAndTheUserDirsFile) {
  TempDir dir;
  const std::string home = dir.str() + "/home";
  const std::string config = dir.str() + "/conf";
  // The file lies in the folder that XDG_CONFIG_HOME names below, not under the home, so it is
  // found only if that variable is followed. The relative videos value and the $HOMEWARD value
  // must both be turned down: a variable whose name merely starts with HOME is not $HOME.
  dir.write("conf/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
            "XDG_PICTURES_DIR=\"/media/pictures/\"\n"
            "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
            "  XDG_MUSIC_DIR=\"$HOME/\"\n"
            "XDG_VIDEOS_DIR=\"relative/videos\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOMEWARD/x\"\n");
  const auto set = environment({{"HOME", home},
                                {"XDG_CONFIG_HOME", config},
                                {"XDG_DATA_HOME", "/xdg/data/"},
                                {"XDG_CACHE_HOME", "relative/cache"},
                                {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                {"TMPDIR", "/var/tmp"}});
  const std::string id(config::kIdentifier);
  struct Case {
    const char* directory;
    std::string expected;  // a path, or the failure when it starts with "unknown path"
  };
  // The trailing slash of XDG_DATA_HOME is dropped from the answer. Templates has no line in the
  // file at all and fails with the same kind of text as a folder whose line is unusable. The four
  // app directories are the data, config, cache and state directories with the identifier added.
  const Case cases[] = {
      {"home", home},
      {"data", "/xdg/data"},
      {"config", config},
      {"cache", home + "/.cache"},  // a relative value is not one
      {"state", home + "/.local/state"},
      {"runtime", "/run/user/1000"},
      {"temp", "/var/tmp"},
      {"documents", home + "/Docs"},
      {"pictures", home + "/Pictures"},  // the last line for a key counts
      {"desktop", home + "/Desktop"},    // the one folder with a place without the file
      {"music", "unknown path: the music folder is not set up (XDG_MUSIC_DIR in user-dirs.dirs)"},
      {"videos",
       "unknown path: the videos folder is not set up (XDG_VIDEOS_DIR in user-dirs.dirs)"},
      {"downloads",
       "unknown path: the downloads folder is not set up (XDG_DOWNLOAD_DIR in user-dirs.dirs)"},
      {"templates",
       "unknown path: the templates folder is not set up (XDG_TEMPLATES_DIR in user-dirs.dirs)"},
      {"appData", "/xdg/data/" + id},
      {"appConfig", config + "/" + id},
      {"appCache", home + "/.cache/" + id},
      {"appState", home + "/.local/state/" + id},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    const auto found = resolve_standard_directory(set, c.directory, id);
    if (c.expected.starts_with("unknown path")) {
      // ASSERT ends the test here, so the next line reads an error only when there is one.
      ASSERT_FALSE(found.ok()) << found.value();
      EXPECT_EQ(found.error(), c.expected);
    } else {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(found.value(), c.expected);
    }
  }
}

TEST(StandardDirectories, WithoutTheVariablesUseTheHomeOrSayWhatIsMissing) {
  // No variable is set, so the home comes from the user database and the usual places below it are
  // used. The runtime directory has no such default and fails, naming its variable.
  const auto bare = environment({}, "/home/from-passwd");
  EXPECT_EQ(resolve_standard_directory(bare, "data", "id").value(),
            "/home/from-passwd/.local/share");
  EXPECT_EQ(resolve_standard_directory(bare, "config", "id").value(), "/home/from-passwd/.config");
  EXPECT_EQ(resolve_standard_directory(bare, "temp", "id").value(), "/tmp");
  EXPECT_EQ(resolve_standard_directory(bare, "runtime", "id").error(),
            "unknown path: the runtime directory is not set (XDG_RUNTIME_DIR)");
  // A missing home matters only where it is needed: XDG_DATA_HOME is enough for appData, while
  // pictures cannot be found without a home.
  const auto homeless = environment({{"XDG_DATA_HOME", "/d"}});
  EXPECT_EQ(resolve_standard_directory(homeless, "appData", "id").value(), "/d/id");
  EXPECT_EQ(resolve_standard_directory(homeless, "pictures", "id").error(),
            "unknown path: the home directory could not be found (HOME is not set)");
}

TEST(PathCommands, AnswerAndRefuseBadArgumentsNamingThem) {
  TempDir dir;
  CommandRegistry registry;
  register_path_commands(registry, environment({{"HOME", dir.str()}}));
  // One byte over the limit, to hit the length check at its edge. The expected text spells out
  // 4096, so a change of the constant must be made there too.
  const std::string long_path(kMaxPathBytes + 1, 'a');
  // 65 parts, one more than is taken; a row below joins exactly 64 and must succeed.
  const json too_many = json(std::vector<std::string>(kMaxPathParts + 1, "a"));
  struct Case {
    const char* command;
    json args;
    std::string answer;  // JSON, or the failure text
  };
  // Successful answers are JSON, so a text keeps its quotes and a truth value has none. An ext of
  // null counts as left out. The texts with a NUL are built with an explicit length because a
  // plain literal would end at that byte. Failures name the argument first and then the command,
  // and the unknown directory lists all accepted names in order, so adding a directory changes
  // that row.
  const Case cases[] = {
      {"path:join", {{"paths", {"/a", "b", "..", "c.png"}}}, R"("/a/c.png")"},
      {"path:join", {{"paths", json::array()}}, R"(".")"},
      {"path:join", {{"paths", std::vector<std::string>(kMaxPathParts, "a")}}, ""},
      {"path:resolve", {{"paths", {"/x", "y"}}}, R"("/x/y")"},
      {"path:normalize", {{"path", "/a/./b/../c/"}}, R"("/a/c")"},
      {"path:dirname", {{"path", "/a/b"}}, R"("/a")"},
      {"path:basename", {{"path", "/a/b.png"}, {"ext", ".png"}}, R"("b")"},
      {"path:basename", {{"path", "/a/b.png"}, {"ext", nullptr}}, R"("b.png")"},
      {"path:extname", {{"path", "/a/b.png"}}, R"(".png")"},
      {"path:is_absolute", {{"path", "a/b"}}, "false"},
      {"path:is_absolute", {{"path", "/"}}, "true"},
      {"path:resolve_directory", {{"directory", "home"}}, json(dir.str()).dump()},
      {"path:resolve_directory",
       {{"directory", "runtime"}},
       "unknown path: the runtime directory is not set (XDG_RUNTIME_DIR)"},
      {"path:resolve_directory",
       {{"directory", "root"}},
       "invalid args `directory` for command `path:resolve_directory`: unknown variant `root`, "
       "expected one of `home`, `data`, `config`, `cache`, `state`, `runtime`, `temp`, "
       "`desktop`, `documents`, `downloads`, `pictures`, `music`, `videos`, `templates`, "
       "`publicShare`, `appData`, `appConfig`, `appCache`, `appState`"},
      {"path:normalize", json::object(),
       "invalid args `path` for command `path:normalize`: command path:normalize missing "
       "required key path"},
      {"path:dirname",
       {{"path", long_path}},
       "invalid args `path` for command `path:dirname`: a path takes at most 4096 bytes"},
      {"path:extname",
       {{"path", std::string("a\0b", 3)}},
       "invalid args `path` for command `path:extname`: a path holds no NUL byte"},
      {"path:join",
       {{"paths", {"a", std::string("b\0", 2)}}},
       "invalid args `paths` for command `path:join`: a path holds no NUL byte"},
      {"path:join",
       {{"paths", too_many}},
       "invalid args `paths` for command `path:join`: invalid length 65, expected 0 to 64 texts"},
      {"path:resolve",
       {{"paths", {"a", 3}}},
       "invalid args `paths` for command `path:resolve`: invalid type: integer `3`, expected a "
       "string"},
      {"path:basename",
       {{"path", "a"}, {"ext", 1}},
       "invalid args `ext` for command `path:basename`: invalid type: integer `1`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto answer = call_and_wait(registry, c.command, c.args);
    // The row with 64 parts gives no text, so only its success is checked.
    if (c.answer.empty()) {
      EXPECT_TRUE(answer.ok()) << answer.error();
    } else {
      EXPECT_EQ(answer ? answer.value() : answer.error(), c.answer);
    }
  }
}

}  // namespace
}  // namespace tavrin
