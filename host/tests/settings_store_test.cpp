#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings_store.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string contents_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

json call_ok(SettingsStores& stores, const char* operation, const json& args) {
  auto answer = stores.call(operation, args);
  EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
  return answer.ok() ? answer.value() : json();
}

TEST(StoreFileIn, AcceptsOnlyAPlainFileNameInsideTheDataDirectory) {
  const fs::path dir = "/home/u/.local/share/app";
  const std::string longest(255, 'a');
  const std::string too_long(256, 'a');
  const std::pair<std::string, bool> cases[] = {
      {"settings.json", true},
      {".settings", true},
      {"..json", true},
      {"a b.json", true},
      {longest, true},
      {"", false},
      {".", false},
      {"..", false},
      {"../settings.json", false},
      {"../../.bashrc", false},
      {"sub/settings.json", false},
      {"/etc/passwd", false},
      {"settings.json/", false},
      {"a\\b.json", false},
      {std::string("a\0b", 3), false},
      {too_long, false},
  };
  for (const auto& [name, accepted] : cases) {
    SCOPED_TRACE(name);
    const auto file = store_file_in(dir, name);
    ASSERT_EQ(file.ok(), accepted);
    if (accepted) {
      EXPECT_EQ(file.value().parent_path(), dir);
      EXPECT_EQ(file.value().filename(), name);
    } else {
      EXPECT_EQ(file.error(), "store path not allowed: " + name +
                                  " (a file name inside the application data directory)");
    }
  }
}

TEST(SettingsStores, ValuesSurviveASaveAndANewStart) {
  const TempDir dir;
  {
    SettingsStores stores(dir.path());
    EXPECT_EQ(call_ok(stores, "load", {{"path", "prefs.json"}}), nullptr);
    call_ok(stores, "set", {{"path", "prefs.json"}, {"key", "theme"}, {"value", "dark"}});
    call_ok(stores, "set",
            {{"path", "prefs.json"}, {"key", "window"}, {"value", {{"w", 900}, {"h", 700}}}});
    call_ok(stores, "set", {{"path", "prefs.json"}, {"key", "gone"}, {"value", nullptr}});
    EXPECT_EQ(call_ok(stores, "delete", {{"path", "prefs.json"}, {"key", "gone"}}), true);
    EXPECT_EQ(call_ok(stores, "delete", {{"path", "prefs.json"}, {"key", "gone"}}), false);
    call_ok(stores, "set", {{"path", "other.json"}, {"key", "theme"}, {"value", "light"}});
    // Nothing reaches the disk before a save.
    EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    call_ok(stores, "save", {{"path", "prefs.json"}});
  }
  SettingsStores stores(dir.path());
  const json prefs = {{"path", "prefs.json"}};
  EXPECT_EQ(call_ok(stores, "get", {{"path", "prefs.json"}, {"key", "theme"}}), "dark");
  EXPECT_EQ(call_ok(stores, "get", {{"path", "prefs.json"}, {"key", "missing"}}), nullptr);
  EXPECT_EQ(call_ok(stores, "has", {{"path", "prefs.json"}, {"key", "window"}}), true);
  EXPECT_EQ(call_ok(stores, "has", {{"path", "prefs.json"}, {"key", "gone"}}), false);
  EXPECT_EQ(call_ok(stores, "keys", prefs), json({"theme", "window"}));
  EXPECT_EQ(call_ok(stores, "values", prefs), json({"dark", {{"w", 900}, {"h", 700}}}));
  EXPECT_EQ(call_ok(stores, "entries", prefs),
            json::array({json::array({"theme", "dark"}),
                         json::array({"window", {{"w", 900}, {"h", 700}}})}));
  EXPECT_EQ(call_ok(stores, "length", prefs), 2);
  EXPECT_EQ(call_ok(stores, "get", {{"path", "other.json"}, {"key", "theme"}}), nullptr);

  // clear and reset change memory only; reload takes the saved file back.
  call_ok(stores, "clear", prefs);
  EXPECT_EQ(call_ok(stores, "length", prefs), 0);
  call_ok(stores, "reload", prefs);
  EXPECT_EQ(call_ok(stores, "length", prefs), 2);
  call_ok(stores, "reset", prefs);
  call_ok(stores, "save", prefs);
  call_ok(stores, "reload", prefs);
  EXPECT_EQ(call_ok(stores, "keys", prefs), json::array());
}

TEST(SettingsStores, NamesWhatIsWrongWithACall) {
  const TempDir dir;
  SettingsStores stores(dir.path());
  const std::pair<std::pair<const char*, json>, const char*> cases[] = {
      {{"get", json::object()},
       "invalid args `path` for command `store:get`: command store:get missing required key path"},
      {{"get", {{"path", "p.json"}}},
       "invalid args `key` for command `store:get`: command store:get missing required key key"},
      {{"set", {{"path", "p.json"}, {"key", "k"}}},
       "invalid args `value` for command `store:set`: command store:set missing required key "
       "value"},
      {{"has", {{"path", "p.json"}, {"key", 3}}},
       "invalid args `key` for command `store:has`: invalid type: integer `3`, expected a string"},
      {{"set", {{"path", "../p.json"}, {"key", "k"}, {"value", 1}}},
       "store path not allowed: ../p.json (a file name inside the application data directory)"},
      {{"save", {{"path", "/tmp/p.json"}}},
       "store path not allowed: /tmp/p.json (a file name inside the application data directory)"},
  };
  for (const auto& [call, failure] : cases) {
    SCOPED_TRACE(call.first);
    const auto answer = stores.call(call.first, call.second);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), failure);
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(WriteFileAtomically, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  const TempDir dir;
  const auto file = dir.write("prefs.json", R"({"theme":"dark"})");
  std::string written_before_rename;
  const auto crashed = write_file_atomically(file, R"({"theme":"light"})", [&]() -> Result<void> {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() != file) written_before_rename = contents_of(entry.path());
    }
    return fail("crash");
  });
  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error(), "Failed to write store prefs.json: crash");
  EXPECT_EQ(written_before_rename, R"({"theme":"light"})");
  EXPECT_EQ(contents_of(file), R"({"theme":"dark"})");

  ASSERT_TRUE(write_file_atomically(file, R"({"theme":"light"})").ok());
  EXPECT_EQ(contents_of(file), R"({"theme":"light"})");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(SettingsStore, ACorruptFileLoadsEmptyAndIsKeptAside) {
  // Nested so deep that copying its value for an answer would overflow the stack.
  const std::string nested_deep =
      R"({"theme":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& corrupt : std::vector<std::string>{"{\"theme\":\"da", "[1,2]", "\"text\"",
                                                             "", "\xff\xfe", nested_deep}) {
    SCOPED_TRACE(corrupt.substr(0, 40));
    const TempDir dir;
    dir.write("prefs.json", corrupt);
    SettingsStores stores(dir.path());
    const json prefs = {{"path", "prefs.json"}};
    EXPECT_EQ(call_ok(stores, "length", prefs), 0);
    auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(names[0].starts_with("prefs.json.corrupt-")) << names[0];
    EXPECT_EQ(contents_of(dir.path() / names[0]), corrupt);

    call_ok(stores, "set", {{"path", "prefs.json"}, {"key", "theme"}, {"value", "light"}});
    call_ok(stores, "save", prefs);
    EXPECT_EQ(contents_of(dir.path() / "prefs.json"), R"({"theme":"light"})");
    EXPECT_EQ(contents_of(dir.path() / names[0]), corrupt);
  }
}

TEST(SettingsStore, AStoreFileThatLinksOutsideIsNeitherReadNorWrittenThrough) {
  const TempDir dir;
  const auto outside = dir.write("outside/secret.json", R"({"token":"t"})");
  const auto data = dir.mkdir("data");
  fs::create_symlink(outside, data / "prefs.json");
  SettingsStores stores(data);
  const auto answer = stores.call("get", {{"path", "prefs.json"}, {"key", "token"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Failed to read store prefs.json: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(contents_of(outside), R"({"token":"t"})");
}

}  // namespace
}  // namespace tavrin
