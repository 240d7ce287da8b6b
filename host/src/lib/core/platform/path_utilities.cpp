/*
 * Works out paths as text and finds the desktop's standard directories from environment variables,
 * the user database and user-dirs.dirs. Each command registered at the end pairs a reader, which
 * checks the page's arguments, with a handler that receives what the reader let through and
 * answers with JSON text. Joining and resolving both end in normalize_path, so "." and ".." are
 * treated alike wherever paths are put together. The one thing kept between calls is the
 * PathEnvironment held by the directory handler; variables and user-dirs.dirs are looked up anew
 * for each request.
 */
#include "path_utilities.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "app_config.hpp"

namespace tavrin {
namespace {

// The non-empty pieces between slashes, as views into `path`, so that text must outlive the
// result. "/a//b/" gives "a" and "b", because an empty piece has end equal to start and is
// skipped.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    // With no further slash, find gives npos, which min turns into the end of the text; start then
    // becomes size + 1 and the loop ends.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Stops at one character, so "/" and "///" both come out as "/" and the root stays recognisable to
// the callers.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// A variable counts when it holds an absolute path. Unset, empty and relative values all give
// nullopt, so the caller goes on to its fallback or its error and the value is not read against
// the working directory.
std::optional<std::string> absolute_env(const PathEnvironment& env, const char* name) {
  auto value = env.getenv(name);
  if (value && path_is_absolute(*value)) return normalize_path(*value);
  return std::nullopt;
}

// HOME wins; the user database is asked when HOME gives no absolute path. The result is normalized
// either way, which user_directory relies on when it compares paths.
Result<std::string> home_of(const PathEnvironment& env) {
  if (auto home = absolute_env(env, "HOME")) return *home;
  if (auto home = env.home_from_user_database(); home && path_is_absolute(*home)) {
    return normalize_path(*home);
  }
  return fail("unknown path: the home directory could not be found (HOME is not set)");
}

// One row per directory that has its own XDG variable: `under_home` is its place when that
// variable gives no absolute path.
struct BaseDirectory {
  std::string_view name;
  const char* variable;
  std::string_view under_home;
};

constexpr std::array<BaseDirectory, 4> kBaseDirectories{{
    {"data", "XDG_DATA_HOME", ".local/share"},
    {"config", "XDG_CONFIG_HOME", ".config"},
    {"cache", "XDG_CACHE_HOME", ".cache"},
    {"state", "XDG_STATE_HOME", ".local/state"},
}};

struct UserDirectory {
  std::string_view name;
  std::string_view key;  // in user-dirs.dirs
};

constexpr std::array<UserDirectory, 8> kUserDirectories{{
    {"desktop", "XDG_DESKTOP_DIR"},
    {"documents", "XDG_DOCUMENTS_DIR"},
    {"downloads", "XDG_DOWNLOAD_DIR"},
    {"pictures", "XDG_PICTURES_DIR"},
    {"music", "XDG_MUSIC_DIR"},
    {"videos", "XDG_VIDEOS_DIR"},
    {"templates", "XDG_TEMPLATES_DIR"},
    {"publicShare", "XDG_PUBLICSHARE_DIR"},
}};

// `name` must be in kBaseDirectories, since the row found is used without a test for the end. The
// callers pass "config" or a name they have just matched in that table.
Result<std::string> base_directory(const PathEnvironment& env, std::string_view name) {
  const auto* base = std::find_if(kBaseDirectories.begin(), kBaseDirectories.end(),
                                  [name](const BaseDirectory& b) { return b.name == name; });
  // The variable comes before the home directory, so an absolute XDG_CACHE_HOME gives an answer
  // even where no home can be found.
  if (auto set = absolute_env(env, base->variable)) return *set;
  auto home = home_of(env);
  if (!home) return home;
  return join_paths({home.value(), std::string(base->under_home)});
}

// A file the desktop writes; anything larger than this is not one.
constexpr std::streamsize kMaxUserDirsBytes = std::streamsize{64} * 1024;

// The value of `key` in user-dirs.dirs: lines KEY="$HOME/Folder" or KEY="/abs/path".
std::optional<std::string> user_dirs_entry(const std::string& file, std::string_view key) {
  std::ifstream in(file);
  // A file that cannot be opened reads like one without the key.
  if (!in) return std::nullopt;
  std::string line;
  std::streamsize read = 0;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    read += static_cast<std::streamsize>(line.size()) + 1;
    // Past the limit the whole answer is dropped, even a value already found on an earlier line.
    if (read > kMaxUserDirsBytes) return std::nullopt;
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // starts_with has to come first, because substr throws when the key is longer than the line.
    // The key must be followed directly by `="`, so XDG_MUSIC_DIR_OLD is not taken for
    // XDG_MUSIC_DIR.
    if (!rest.starts_with(key) || rest.substr(key.size()).rfind("=\"", 0) != 0) continue;
    rest.remove_prefix(key.size() + 2);
    const auto close = rest.find('"');
    // A line without a closing quote is passed over, and a value found earlier stands.
    if (close == std::string_view::npos) continue;
    found = std::string(rest.substr(0, close));  // the last line for a key counts
  }
  return found;
}

// Finds the home directory, then the config directory, then the entry in the file. Home comes
// first whatever the entry says, so even an absolute entry fails where no home can be found.
Result<std::string> user_directory(const PathEnvironment& env, const UserDirectory& dir) {
  auto home = home_of(env);
  if (!home) return home;
  auto config = base_directory(env, "config");
  if (!config) return config;
  const auto entry = user_dirs_entry(config.value() + "/user-dirs.dirs", dir.key);
  const std::string missing = "unknown path: the " + std::string(dir.name) +
                              " folder is not set up (" + std::string(dir.key) +
                              " in user-dirs.dirs)";
  if (!entry) {
    // The one folder the convention gives a place without the file.
    if (dir.name == "desktop") return join_paths({home.value(), "Desktop"});
    return fail(missing);
  }
  std::string value = *entry;
  if (value.starts_with("$HOME")) {
    const std::string_view after = std::string_view(value).substr(5);
    // "$HOMEX/a" leaves "X/a", which does not start at the home directory; what follows must be
    // nothing or a slash.
    if (!after.empty() && after.front() != '/') return fail(missing);
    // With the home "/home/u", "$HOME/Music" leaves "/Music"; the two join to "/home/u//Music" and
    // normalize to "/home/u/Music". Both sides of the comparison below are normalized, so plain
    // equality is enough.
    value = join_paths({home.value(), std::string(after)});
    // "$HOME/" alone is how the file says a folder is switched off.
    if (value == home.value()) return fail(missing);
    return value;
  }
  if (!path_is_absolute(value)) return fail(missing);
  return normalize_path(value);
}

// Passes an earlier failure on unchanged, then applies the limits shared by the path arguments.
// `command` and `key` are there for the error text.
Result<std::string> checked_path(std::string_view command, std::string_view key,
                                 Result<std::string> path) {
  if (!path) return path;
  const auto bad = [&](const char* reason) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + reason);
  };
  if (path.value().size() > kMaxPathBytes) return bad("a path takes at most 4096 bytes");
  if (path.value().find('\0') != std::string::npos) return bad("a path holds no NUL byte");
  return path;
}

Result<std::string> read_path(const CommandArgs& args) {
  return checked_path(args.command(), "path", args.text("path"));
}

// One path that breaks a limit fails the whole list, so the handlers do not get a shortened one.
Result<std::vector<std::string>> read_paths(const CommandArgs& args) {
  auto paths = args.text_list("paths", 0, kMaxPathParts);
  if (!paths) return paths;
  for (const auto& path : paths.value()) {
    auto checked = checked_path(args.command(), "paths", path);
    if (!checked) return std::move(checked).take_failure();
  }
  return paths;
}

// A handler takes a single value from its reader, so the two arguments travel together.
struct BasenameArgs {
  std::string path;
  std::string suffix;
};

Result<BasenameArgs> read_basename(const CommandArgs& args) {
  auto path = read_path(args);
  if (!path) return std::move(path).take_failure();
  auto suffix = args.optional_text("ext");
  if (!suffix) return std::move(suffix).take_failure();
  // Without an "ext" the suffix is empty, and path_basename then takes nothing off.
  return BasenameArgs{std::move(path).value(), suffix.value().value_or("")};
}

// Lets through exactly the names in kStandardDirectories, case included.
// resolve_standard_directory depends on this for the names that start with "app".
Result<std::string> read_directory(const CommandArgs& args) {
  const auto& names = kStandardDirectories;
  auto name = args.text("directory");
  if (!name) return name;
  if (std::find(std::begin(names), std::end(names), name.value()) != std::end(names)) return name;
  std::string expected;
  for (const auto known : names) {
    if (!expected.empty()) expected += ", ";
    expected += "`" + std::string(known) + "`";
  }
  return fail("invalid args `directory` for command `" + std::string(args.command()) +
              "`: unknown variant `" + name.value() + "`, expected one of " + expected);
}

// The answer is JSON, so the path goes out in quotes with its own quotes and backslashes escaped.
Result<std::string> text_answer(const std::string& text) {
  return nlohmann::json(text).dump();
}

// The error_code form does not throw when the directory cannot be found, for example after it was
// deleted. "/" then stands in, so resolve_paths still gets an absolute base.
std::string working_directory() {
  std::error_code failed;
  auto here = std::filesystem::current_path(failed);
  return failed ? std::string("/") : here.string();
}

}  // namespace

std::string normalize_path(std::string_view path) {
  const bool absolute = path_is_absolute(path);
  std::vector<std::string_view> kept;
  for (const auto part : parts_of(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." takes back the part before it, unless that is itself a kept "..": "../.." must stay
      // as it is. For "/a/../../b" the first ".." removes "a", the second finds nothing and is
      // dropped, giving "/b"; the relative "a/../../b" gives "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

// A later part with a leading slash does not start over, unlike in resolve_paths: "a" and "/b"
// give "a//b", then "a/b".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base) {
  std::vector<std::string> taken;
  bool absolute = false;
  // Walks backwards and puts each part in front, so the order is kept. "/a", "b", "/c", "d" takes
  // "d", then "/c", and stops there with "/c/d".
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    taken.insert(taken.begin(), *it);
    absolute = path_is_absolute(*it);
  }
  if (!absolute) taken.insert(taken.begin(), std::string(base));
  return join_paths(taken);
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // A doubled slash leaves one behind: "a//b" is cut to "a/", then to "a".
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string path_basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
    base.remove_suffix(suffix.size());
  }
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path);
  // The last dot of ".." is at index 1, so the test below would read it as an extension ".".
  if (base == "..") return "";
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

bool path_is_absolute(std::string_view path) {
  return path.starts_with('/');
}

// Exact names are tried first, the "app" prefix last. "runtime" has no fallback and fails when its
// variable gives no absolute path, while "temp" falls back to /tmp.
Result<std::string> resolve_standard_directory(const PathEnvironment& env,
                                               std::string_view directory,
                                               std::string_view identifier) {
  if (directory == "home") return home_of(env);
  if (directory == "runtime") {
    if (auto set = absolute_env(env, "XDG_RUNTIME_DIR")) return *set;
    return fail("unknown path: the runtime directory is not set (XDG_RUNTIME_DIR)");
  }
  if (directory == "temp") return absolute_env(env, "TMPDIR").value_or("/tmp");
  for (const auto& base : kBaseDirectories) {
    if (directory == base.name) return base_directory(env, directory);
  }
  for (const auto& user : kUserDirectories) {
    if (directory == user.name) return user_directory(env, user);
  }
  if (directory.starts_with("app")) {
    std::string kind(directory.substr(3));
    // "appCache" leaves "Cache", whose 'C' becomes 'c', and the call below resolves "cache". This
    // counts on a capital letter after "app", as the names in kStandardDirectories have.
    kind[0] = static_cast<char>(kind[0] - 'A' + 'a');
    auto base = resolve_standard_directory(env, kind, identifier);
    if (!base) return base;
    return join_paths({base.value(), std::string(identifier)});
  }
  return fail("unknown path: no standard directory " + std::string(directory));
}

void register_path_commands(CommandRegistry& registry, PathEnvironment env) {
  const auto place = CommandPlace::worker;
  // The handler owns the environment from here on, so `env` must not be used further down.
  registry.add("path:resolve_directory", place, read_directory,
               [env = std::move(env)](const std::string& directory) -> Result<std::string> {
                 auto found = resolve_standard_directory(env, directory, config::kIdentifier);
                 if (!found) return found;
                 return text_answer(found.value());
               });
  registry.add("path:resolve", place, read_paths, [](const std::vector<std::string>& parts) {
    // The working directory is asked for at each call, so a later change of it is followed.
    return text_answer(resolve_paths(parts, working_directory()));
  });
  registry.add("path:join", place, read_paths, [](const std::vector<std::string>& parts) {
    return text_answer(join_paths(parts));
  });
  registry.add("path:normalize", place, read_path,
               [](const std::string& path) { return text_answer(normalize_path(path)); });
  registry.add("path:dirname", place, read_path,
               [](const std::string& path) { return text_answer(path_dirname(path)); });
  registry.add("path:basename", place, read_basename, [](const BasenameArgs& args) {
    return text_answer(path_basename(args.path, args.suffix));
  });
  registry.add("path:extname", place, read_path,
               [](const std::string& path) { return text_answer(path_extname(path)); });
  registry.add("path:is_absolute", place, read_path, [](const std::string& path) {
    // The bare word is already JSON; text_answer would turn it into a string.
    return Result<std::string>(path_is_absolute(path) ? "true" : "false");
  });
}

}  // namespace tavrin
