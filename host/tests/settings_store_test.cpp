#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "command_registry.hpp"
#include "settings_commands.hpp"
#include "settings_store.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an empty
// string, so an empty result alone does not show that the file exists.
std::string contents_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no defined order, so the names are sorted to let tests compare them with
// a fixed list. Entries of subdirectories are not included.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A failed call is recorded without ending the test, and null is returned in its place. A caller
// that expects null still fails in that case, because the EXPECT_TRUE has already marked the test.
json call_ok(SettingsStores& stores, const char* operation, const json& args) {
  auto answer = stores.call(operation, args);
  EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
  return answer.ok() ? answer.value() : json();
}

TEST(StoreFileIn, AcceptsOnlyAPlainFileNameInsideTheDataDirectory) {
  const fs::path dir = "/home/u/.local/share/app";
  const std::string longest(kMaxStoreNameBytes, 'a');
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

// The system takes names of up to 255 bytes, but the save writes a temporary sibling with a
// suffix: a name that fits alone was once set and then failed to save.
TEST(SettingsStores, AStoreNameIsRefusedAtOnceWhenItsFileCouldNotBeSaved) {
  const std::string refusal = "store path not allowed: a store name has at most " +
                              std::to_string(kMaxStoreNameBytes) +
                              " bytes, so that its file can be saved";
  for (const std::size_t length : {kMaxStoreNameBytes, kMaxStoreNameBytes + 1, std::size_t{245},
                                   std::size_t{255}, std::size_t{256}}) {
    SCOPED_TRACE(length);
    const TempDir dir;
    SettingsStores stores(dir.path());
    const std::string name(length, 'n');
    const auto set = stores.call("set", {{"path", name}, {"key", "k"}, {"value", 1}});
    if (length > kMaxStoreNameBytes) {
      ASSERT_FALSE(set.ok());
      EXPECT_EQ(set.error(), refusal);
      continue;
    }
    ASSERT_TRUE(set.ok()) << set.error();
    const auto saved = stores.call("save", {{"path", name}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    // A corrupt file of the longest name can be set aside too.
    dir.write(name, "not json");
    const auto reloaded = stores.call("reload", {{"path", name}});
    ASSERT_TRUE(reloaded.ok()) << reloaded.error();
    EXPECT_EQ(names_in(dir.path()).size(), 1U);
  }
}

// Each limit is measured as the file's JSON; the file a store writes never passes the store's
// limit, and its size is what the store counted.
TEST(SettingsStores, BoundsAValueAStoreAndItsKeysNamingEachLimit) {
  const json prefs = {{"path", "prefs.json"}};
  const auto text_of_json_size = [](std::size_t bytes) { return std::string(bytes - 2, 'v'); };
  const auto set = [&](SettingsStores& stores, const std::string& key, const json& value) {
    return stores.call("set", {{"path", "prefs.json"}, {"key", key}, {"value", value}});
  };
  const std::string value_refusal_prefix = "store value too large: ";

  {  // A value: 1 MiB as JSON is taken, a byte more is not.
    const TempDir dir;
    SettingsStores stores(dir.path());
    ASSERT_TRUE(set(stores, "a", text_of_json_size(kMaxStoreValueBytes)).ok());
    const auto refused = set(stores, "b", text_of_json_size(kMaxStoreValueBytes + 1));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "store value too large: 1048577 bytes as JSON, a value may take at most 1 MiB "
              "(1048576 bytes)");
    EXPECT_EQ(call_ok(stores, "keys", prefs), json({"a"}));
  }
  {  // A store: values that each fit, until the whole would pass 8 MiB.
    const TempDir dir;
    SettingsStores stores(dir.path());
    const std::string value = text_of_json_size(kMaxStoreValueBytes);
    int taken = 0;
    Result<json> answer = json(nullptr);
    while ((answer = set(stores, "key" + std::to_string(taken), value)).ok()) ++taken;
    EXPECT_EQ(taken, 7);
    EXPECT_EQ(answer.error(),
              "store full: prefs.json would take 8388673 bytes as JSON, a store may take at most "
              "8 MiB (8388608 bytes)");
    // Replacing a value by a smaller one, or deleting one, makes room again.
    ASSERT_TRUE(set(stores, "key0", "small").ok());
    ASSERT_TRUE(set(stores, "key7", value).ok());
    EXPECT_EQ(call_ok(stores, "delete", {{"path", "prefs.json"}, {"key", "key1"}}), true);
    ASSERT_TRUE(set(stores, "key8", value).ok());
    call_ok(stores, "save", prefs);
    const auto written = fs::file_size(dir.path() / "prefs.json");
    EXPECT_LE(written, kMaxStoreBytes);
    EXPECT_EQ(written, json::parse(contents_of(dir.path() / "prefs.json")).dump().size());
    SettingsStores reopened(dir.path());
    EXPECT_EQ(call_ok(reopened, "length", prefs), 8);
    const auto full = set(reopened, "key9", value);
    ASSERT_FALSE(full.ok()) << "a reloaded store counts what it holds";
    EXPECT_TRUE(full.error().starts_with("store full: prefs.json would take ")) << full.error();
  }
  {  // Keys: 10,000 are taken, the next is not, and clearing makes room.
    const TempDir dir;
    SettingsStores stores(dir.path());
    for (std::size_t i = 0; i < kMaxStoreKeys; ++i) {
      ASSERT_TRUE(set(stores, std::to_string(i), i).ok()) << i;
    }
    const auto refused = set(stores, "one more", 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "store full: prefs.json holds 10000 keys, the most a store may hold");
    EXPECT_TRUE(set(stores, "0", "replaced").ok()) << "a key it holds can still change";
    call_ok(stores, "clear", prefs);
    EXPECT_TRUE(set(stores, "one more", 1).ok());
  }
}

// A store call reads and writes files of up to 8 MiB: on the window's thread it held the window
// for seconds; on threads of their own a set and the save after it could change places.
TEST(SettingsCommands, RunOffTheWindowsThreadInTheOrderTheyCame) {
  const TempDir dir;
  SettingsStores stores(dir.path());
  CommandRegistry registry;
  register_settings_commands(registry, stores);
  ASSERT_FALSE(registry.names().empty());
  for (const auto& name : registry.names()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry.find(name)->place, CommandPlace::in_order);
  }
}

// The inner block destroys the first SettingsStores, so everything the second one answers must
// have come from the saved file.
TEST(SettingsStores, ValuesSurviveASaveAndANewStart) {
  const TempDir dir;
  {
    SettingsStores stores(dir.path());
    // Loading a store that has no file yet succeeds and answers null.
    EXPECT_EQ(call_ok(stores, "load", {{"path", "prefs.json"}}), nullptr);
    call_ok(stores, "set", {{"path", "prefs.json"}, {"key", "theme"}, {"value", "dark"}});
    call_ok(stores, "set",
            {{"path", "prefs.json"}, {"key", "window"}, {"value", {{"w", 900}, {"h", 700}}}});
    // A key holding null still counts as present: the first delete answers true, and the second
    // answers false because the key is gone by then.
    call_ok(stores, "set", {{"path", "prefs.json"}, {"key", "gone"}, {"value", nullptr}});
    EXPECT_EQ(call_ok(stores, "delete", {{"path", "prefs.json"}, {"key", "gone"}}), true);
    EXPECT_EQ(call_ok(stores, "delete", {{"path", "prefs.json"}, {"key", "gone"}}), false);
    // This store is set but not saved, which is why the lookup after the new start finds null in
    // it.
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
  // The arrays are spelled out because nlohmann::json turns a braced list of pairs that start with
  // a string into an object, which would lose the entry form [key, value].
  EXPECT_EQ(call_ok(stores, "entries", prefs),
            json::array({json::array({"theme", "dark"}),
                         json::array({"window", {{"w", 900}, {"h", 700}}})}));
  EXPECT_EQ(call_ok(stores, "length", prefs), 2);
  EXPECT_EQ(call_ok(stores, "get", {{"path", "other.json"}, {"key", "theme"}}), nullptr);

  // clear and reset change memory only; reload takes the saved file back.
  call_ok(stores, "clear", prefs);
  // Memory is empty here while the file still holds both keys, so the length goes from 0 back to 2
  // after the reload.
  EXPECT_EQ(call_ok(stores, "length", prefs), 0);
  call_ok(stores, "reload", prefs);
  EXPECT_EQ(call_ok(stores, "length", prefs), 2);
  call_ok(stores, "reset", prefs);
  // The save between reset and reload writes the emptied store out. Without it the reload would
  // bring the two saved keys back.
  call_ok(stores, "save", prefs);
  call_ok(stores, "reload", prefs);
  EXPECT_EQ(call_ok(stores, "keys", prefs), json::array());
}

TEST(SettingsStores, NamesWhatIsWrongWithACall) {
  const TempDir dir;
  SettingsStores stores(dir.path());
  // Pairs a command and its arguments with the exact failure text. An empty object for get lacks
  // both path and key, and the text names path, so the order in which arguments are read matters.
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
  // None of the refused calls may leave a file behind, not even the set and save cases.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(WriteFileAtomically, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  const TempDir dir;
  const auto file = dir.write("prefs.json", R"({"theme":"dark"})");
  std::string written_before_rename;
  // The callback runs once the new text is written but before the rename. It records the contents
  // of the file lying beside the target, then returns a failure to stand in for a crash at that
  // moment.
  const auto crashed = write_file_atomically(file, R"({"theme":"light"})", [&]() -> Result<void> {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() != file) written_before_rename = contents_of(entry.path());
    }
    return fail("crash");
  });
  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error(), "Failed to write store prefs.json: crash");
  // The new text was already complete in a separate file in the same directory, while the target
  // still held the old text.
  EXPECT_EQ(written_before_rename, R"({"theme":"light"})");
  EXPECT_EQ(contents_of(file), R"({"theme":"dark"})");

  ASSERT_TRUE(write_file_atomically(file, R"({"theme":"light"})").ok());
  EXPECT_EQ(contents_of(file), R"({"theme":"light"})");
  // Only the target remains, so neither the failed attempt nor the successful one leaves its
  // temporary file in the directory.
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

// Whatever lies in the stores folder under a store's name, a call neither waits on it nor reads
// more than a store may hold; what the user had there stays as it was.
TEST(SettingsStore, AStoreFileThatIsNoRegularFileOrTooLargeIsNotRead) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: not possible here
    std::string failure;
  };
  const Case cases[] = {
      {"a FIFO nobody writes to",
       [](const fs::path& file) { return ::mkfifo(file.c_str(), 0600) == 0; },
       "Failed to read store prefs.json: not a regular file"},
      {"an endless device (like /dev/zero)",
       [](const fs::path& file) {
         return ::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
       },
       "Failed to read store prefs.json: not a regular file"},
      {"a file larger than a store may be",
       [](const fs::path& file) {
         std::ofstream(file) << "{\"k\":\"" << std::string(kMaxStoreBytes, 'v') << "\"}";
         return true;
       },
       "Failed to read store prefs.json: larger than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto file = dir.path() / "prefs.json";
    if (!c.make(file)) continue;  // mknod needs a privilege the test may lack
    SettingsStores stores(dir.path());
    auto answer = std::async(std::launch::async, [&] {
      return stores.call("get", {{"path", "prefs.json"}, {"key", "k"}});
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let the waiting open go, so that the test can end.
      ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "the call waits on the file";
    }
    const auto got = answer.get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.failure);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prefs.json"})
        << "nothing is set aside";
  }
}

TEST(SettingsStore, AStoreFileThatLinksOutsideIsNeitherReadNorWrittenThrough) {
  const TempDir dir;
  const auto outside = dir.write("outside/secret.json", R"({"token":"t"})");
  const auto data = dir.mkdir("data");
  // The link has a plain name inside the data directory, so the name check alone would accept it.
  // The refusal has to come from opening the file; error 40 is ELOOP on Linux.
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
