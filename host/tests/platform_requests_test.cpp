/*
 * Checks the functions that turn the JSON arguments of a platform call into a typed request, or
 * into an error text that names the key, the command and what is wrong. The tests are mainly
 * tables: a row holds the arguments and either the expected fields or the exact error, and a loop
 * reads the row and compares. The readers differ in how they treat null, wrong types and empty
 * text, and the rows fix those differences. Two functions stand apart: one picks a window title,
 * and one gives the refusal for an HTTP fetch.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform_requests.hpp"
#include "temp_dir.hpp"
#include "window_title.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

struct NotificationCase {
  const char* name;
  json args;
  const char* failure;  // nullptr: accepted
};

TEST(ReadNotificationRequest, AcceptsTextTitleAndBodyAndNamesWhatIsWrongOtherwise) {
  // Five rows share this text, because arguments that are not an object are treated as an object
  // without keys, and the title is looked for before the body. The rows keep pointers from
  // `c_str()`, so the string must stay alive and unchanged until the loop has ended.
  const std::string missing_title =
      "invalid args `title` for command `notification:notify`: command notification:notify "
      "missing required key title";
  // A key that is absent and a key that is null give different errors here: "missing required key"
  // against "invalid type: null". Numbers are not turned into text, so title 5 is refused, while
  // empty text is accepted and unknown keys are ignored.
  const NotificationCase cases[] = {
      {"both text", {{"title", "Holidays"}, {"body", "3 uploaded, 0 failed"}}, nullptr},
      {"empty texts", {{"title", ""}, {"body", ""}}, nullptr},
      {"extra keys", {{"title", "t"}, {"body", "b"}, {"urgent", true}}, nullptr},
      {"no arguments", json(), missing_title.c_str()},
      {"empty object", json::object(), missing_title.c_str()},
      {"a list", json::array({"t", "b"}), missing_title.c_str()},
      {"a string", "t", missing_title.c_str()},
      {"a number", 7, missing_title.c_str()},
      {"no body",
       {{"title", "t"}},
       "invalid args `body` for command `notification:notify`: command notification:notify "
       "missing required key body"},
      {"numeric title",
       {{"title", 5}, {"body", "b"}},
       "invalid args `title` for command `notification:notify`: invalid type: integer `5`, "
       "expected a string"},
      {"null body",
       {{"title", "t"}, {"body", nullptr}},
       "invalid args `body` for command `notification:notify`: invalid type: null, expected a "
       "string"},
      {"object body",
       {{"title", "t"}, {"body", {{"text", "b"}}}},
       "invalid args `body` for command `notification:notify`: invalid type: map, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_notification_request(c.args);
    if (c.failure == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error();
      // `c.args` is const, and `[]` on const JSON does not insert a missing key but is undefined
      // for it. An accepted row must therefore carry both `title` and `body`.
      EXPECT_EQ(read.value().title, c.args["title"].get<std::string>());
      EXPECT_EQ(read.value().body, c.args["body"].get<std::string>());
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.failure);
    }
  }
}

// `expected` is compared for accepted rows alone; refused rows leave it at its defaults.
struct KeyringCase {
  const char* name;
  const char* command;
  json args;
  KeyringRequest expected;
  const char* failure;  // nullptr: accepted
};

TEST(ReadKeyringRequest, TakesTheUserIdAndForSetTheTokenAsNonEmptyText) {
  // The command decides which keys are read. With `keyring:get` a token is ignored and the
  // request's token stays empty, while `keyring:set` demands one. Unlike the texts of a
  // notification, a user id or token that is empty is refused: `{"userId": ""}` ends in "empty
  // text", not in "missing required key".
  const KeyringCase cases[] = {
      {"get", "keyring:get", {{"userId", "7"}}, {"7", ""}, nullptr},
      {"get ignores a token", "keyring:get", {{"userId", "7"}, {"token", "t"}}, {"7", ""}, nullptr},
      {"delete", "keyring:delete", {{"userId", "42"}}, {"42", ""}, nullptr},
      {"set", "keyring:set", {{"userId", "7"}, {"token", "tok-1"}}, {"7", "tok-1"}, nullptr},
      {"no arguments",
       "keyring:get",
       json(),
       {},
       "invalid args `userId` for command `keyring:get`: command keyring:get missing required "
       "key userId"},
      {"numeric user id",
       "keyring:delete",
       {{"userId", 7}},
       {},
       "invalid args `userId` for command `keyring:delete`: invalid type: integer `7`, expected "
       "a string"},
      {"empty user id",
       "keyring:set",
       {{"userId", ""}, {"token", "t"}},
       {},
       "invalid args `userId` for command `keyring:set`: empty text"},
      {"set without a token",
       "keyring:set",
       {{"userId", "7"}},
       {},
       "invalid args `token` for command `keyring:set`: command keyring:set missing required key "
       "token"},
      {"set with an empty token",
       "keyring:set",
       {{"userId", "7"}, {"token", ""}},
       {},
       "invalid args `token` for command `keyring:set`: empty text"},
      {"set with a null token",
       "keyring:set",
       {{"userId", "7"}, {"token", nullptr}},
       {},
       "invalid args `token` for command `keyring:set`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_keyring_request(c.command, c.args);
    if (c.failure == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read.value().user_id, c.expected.user_id);
      EXPECT_EQ(read.value().token, c.expected.token);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.failure);
    }
  }
}

// There is no failure field, because each row here must be accepted; refusals of this reader have
// tests of their own.
struct DialogCase {
  const char* name;
  json args;
  OpenDialogRequest expected;
};

TEST(ReadOpenDialogRequest, FillsDefaultsAndIgnoresOptionsThatAreNotAnObject) {
  // The default title depends on the folder flag: `directory: true` gives "Select Folder",
  // otherwise it is "Open", and a title in the options replaces either. A null flag counts as
  // false, and a title of 3 falls back to the default instead of being refused, which is more
  // lenient than the message dialog is with its title.
  const DialogCase cases[] = {
      {"nothing", json(), {"Open", false, false}},
      {"args a list", json::array({1}), {"Open", false, false}},
      {"options a string", {{"options", "dir"}}, {"Open", false, false}},
      {"folder", {{"options", {{"directory", true}}}}, {"Select Folder", true, false}},
      {"titled, several",
       {{"options", {{"title", "Pick"}, {"multiple", true}}}},
       {"Pick", false, true}},
      {"null flags", {{"options", {{"directory", nullptr}}}}, {"Open", false, false}},
      {"title not text", {{"options", {{"title", 3}}}}, {"Open", false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_open_dialog_request(c.args);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().title, c.expected.title);
    EXPECT_EQ(read.value().directory, c.expected.directory);
    EXPECT_EQ(read.value().multiple, c.expected.multiple);
  }
}

// These once threw out of the bridge's GLib callback and ended the program.
TEST(ReadOpenDialogRequest, RefusesFlagsThatAreNotBooleans) {
  // Flags are not converted by truthiness: neither "yes" nor 1 passes for true. The two checks
  // also fix how the error quotes a value, with double quotes for a string and backticks for an
  // integer.
  const auto directory = read_open_dialog_request({{"options", {{"directory", "yes"}}}});
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(),
            "invalid args `directory` for command `dialog:open`: invalid type: string \"yes\", "
            "expected a boolean");
  const auto multiple = read_open_dialog_request({{"options", {{"multiple", 1}}}});
  ASSERT_FALSE(multiple.ok());
  EXPECT_EQ(multiple.error(),
            "invalid args `multiple` for command `dialog:open`: invalid type: integer `1`, "
            "expected a boolean");
}

TEST(WindowTitleFor, ShowsThePageTitleAndFallsBackWhenItIsBlank) {
  // Blankness only decides whether the fallback is used; the title is not trimmed. "  padded  "
  // keeps its spaces, while a title made of a space, a tab and a newline counts as blank.
  const std::pair<const char*, const char*> cases[] = {
      {"Sync 12 / 40", "Sync 12 / 40"},
      {"  padded  ", "  padded  "},
      {"", "Tavrin Desktop"},
      {" \t\n", "Tavrin Desktop"},
  };
  for (const auto& [page, shown] : cases) {
    EXPECT_EQ(window_title_for(page, "Tavrin Desktop"), shown) << '"' << page << '"';
  }
}

TEST(RefuseHttpFetch, RefusesEveryUrlAndNamesIt) {
  // The gate admits `http:fetch` from our page, so it is here that the URL gets refused. The
  // function returns a text and has no success result: even our own origin is turned down, and an
  // empty URL is refused as out of scope, not as missing. The arguments are still checked first,
  // so a missing or numeric `url` gets the usual argument error. Of the braces in a row, the outer
  // pair is the row, the next the JSON object and the inner one a key with its value.
  const std::pair<json, const char*> cases[] = {
      {{{"url", "https://tavrin.example/api/album"}},
       "url not allowed on the configured scope: https://tavrin.example/api/album"},
      {{{"url", "tavrin://localhost/"}},
       "url not allowed on the configured scope: tavrin://localhost/"},
      {{{"url", ""}}, "url not allowed on the configured scope: "},
      {{{"url", "http://127.0.0.1/"}, {"method", "POST"}},
       "url not allowed on the configured scope: http://127.0.0.1/"},
      {json::object(),
       "invalid args `url` for command `http:fetch`: command http:fetch missing required key url"},
      {{{"url", 7}},
       "invalid args `url` for command `http:fetch`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& [args, refusal] : cases) {
    EXPECT_EQ(refuse_http_fetch(args), refusal) << args.dump();
  }
}

TEST(ReadMessageDialogRequest, TakesTheMessageAndDefaultsTheRest) {
  // In a refused row `title` is null, and `kind` and `buttons` are fillers that are not compared.
  struct Case {
    const char* name;
    const char* command;
    json args;
    const char* failure;  // nullptr: accepted
    const char* title;
    MessageKind kind;
    MessageButtons buttons;
  };
  // The buttons follow from the command and not from an argument: `dialog:message` gives ok,
  // `dialog:ask` yes and no, `dialog:confirm` ok and cancel. A null title counts as absent and
  // gets the default, but a title of 3 is refused. An unknown kind is refused too, so "question"
  // does not quietly become `info`.
  const Case cases[] = {
      {"message only",
       "dialog:message",
       {{"message", "Saved"}},
       nullptr,
       "Tavrin Desktop",
       MessageKind::info,
       MessageButtons::ok},
      {"ask with title and kind",
       "dialog:ask",
       {{"message", "Delete?"}, {"title", "Albums"}, {"kind", "warning"}},
       nullptr,
       "Albums",
       MessageKind::warning,
       MessageButtons::yes_no},
      {"confirm, error, null title",
       "dialog:confirm",
       {{"message", "Retry?"}, {"title", nullptr}, {"kind", "error"}},
       nullptr,
       "Tavrin Desktop",
       MessageKind::error,
       MessageButtons::ok_cancel},
      {"no message", "dialog:ask", json::object(),
       "invalid args `message` for command `dialog:ask`: command dialog:ask missing required key "
       "message",
       nullptr, MessageKind::info, MessageButtons::ok},
      {"numeric title",
       "dialog:message",
       {{"message", "m"}, {"title", 3}},
       "invalid args `title` for command `dialog:message`: invalid type: integer `3`, expected a "
       "string",
       nullptr,
       MessageKind::info,
       MessageButtons::ok},
      {"unknown kind",
       "dialog:confirm",
       {{"message", "m"}, {"kind", "question"}},
       "invalid args `kind` for command `dialog:confirm`: unknown variant `question`, expected one "
       "of `info`, `warning`, `error`",
       nullptr,
       MessageKind::info,
       MessageButtons::ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_message_dialog_request(c.command, c.args);
    if (c.failure != nullptr) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.failure);
      // Leaves before the comparisons below, which would otherwise compare the title with a null
      // `const char*`.
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().message, c.args["message"].get<std::string>());
    EXPECT_EQ(read.value().title, c.title);
    EXPECT_EQ(read.value().kind, c.kind);
    EXPECT_EQ(read.value().buttons, c.buttons);
  }
}

TEST(ReadExitCode, TakesAnIntegerThatFitsAnExitStatus) {
  // The expected side is a `Result<int>`, so one column holds either a number or a failure. The
  // errors show two steps: "3" is not an integer and fails with "expected i64", while 2147483648
  // is one but exceeds the largest 32-bit value, 2147483647, and fails with "expected i32".
  // Negative codes such as -1 are accepted.
  const std::pair<json, Result<int>> cases[] = {
      {{{"code", 0}}, 0},
      {{{"code", 3}}, 3},
      {{{"code", -1}}, -1},
      {{{"code", 2147483647}}, 2147483647},
      {{{"code", 2147483648LL}},
       fail("invalid args `code` for command `process:exit`: invalid value: integer "
            "`2147483648`, expected i32")},
      {json::object(),
       fail("invalid args `code` for command `process:exit`: command process:exit missing "
            "required key code")},
      {{{"code", "3"}},
       fail("invalid args `code` for command `process:exit`: invalid type: string \"3\", "
            "expected i64")},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.dump());
    const auto read = read_exit_code(args);
    // Stops on a mismatch, so that below both sides are known to hold a value or both an error.
    ASSERT_EQ(read.ok(), expected.ok());
    if (read.ok()) {
      EXPECT_EQ(read.value(), expected.value());
    } else {
      EXPECT_EQ(read.error(), expected.error());
    }
  }
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// At notify an absent or null id is read as empty text, while an id given as "" is refused. An
// empty `id` in the request therefore has one meaning, that none was given. Cancel has nothing to
// act on without an id, so there the key is required.
TEST(ReadNotificationId, TakesAnOptionalIdAtNotifyAndARequiredOneAtCancel) {
  const auto with_id = read_notification_request({{"title", "t"}, {"body", "b"}, {"id", "sync-7"}});
  ASSERT_TRUE(with_id.ok()) << with_id.error();
  EXPECT_EQ(with_id.value().id, "sync-7");
  const auto null_id = read_notification_request({{"title", "t"}, {"body", "b"}, {"id", nullptr}});
  ASSERT_TRUE(null_id.ok()) << null_id.error();
  EXPECT_EQ(null_id.value().id, "");

  struct Case {
    const char* name;
    json args;
    const char* failure;  // nullptr: the id is "sync-7"
  };
  // The id itself is not a column, since the one accepted row must yield "sync-7"; another
  // accepted id would need a field for it.
  const Case cases[] = {
      {"id", {{"id", "sync-7"}}, nullptr},
      {"no id", json::object(),
       "invalid args `id` for command `notification:cancel`: command notification:cancel missing "
       "required key id"},
      {"numeric id",
       {{"id", 7}},
       "invalid args `id` for command `notification:cancel`: invalid type: integer `7`, expected a "
       "string"},
      {"empty id",
       {{"id", ""}},
       "invalid args `id` for command `notification:cancel`: an empty id names no notification"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = read_notification_cancel(c.args);
    if (c.failure == nullptr) {
      ASSERT_TRUE(id.ok()) << id.error();
      EXPECT_EQ(id.value(), "sync-7");
    } else {
      ASSERT_FALSE(id.ok());
      EXPECT_EQ(id.error(), c.failure);
    }
  }
  // The same wording as at cancel, with just the command's name changed.
  const auto empty_at_notify =
      read_notification_request({{"title", "t"}, {"body", "b"}, {"id", ""}});
  ASSERT_FALSE(empty_at_notify.ok());
  EXPECT_EQ(empty_at_notify.error(),
            "invalid args `id` for command `notification:notify`: an empty id names no "
            "notification");
}

TEST(ReadSaveDialogRequest, SplitsTheDefaultPathIntoFolderAndName) {
  const TempDir dir;
  // This folder has to exist on disk while the cases run: without a closing slash, that is what
  // tells a folder from a file name.
  const auto existing = dir.mkdir("Pictures").string();
  struct Case {
    const char* name;
    json options;
    SaveDialogRequest expected;
  };
  // `/home/u/links.txt` splits at its last slash into `/home/u` and `links.txt`. A path that ends
  // in a slash, or names an existing folder, is taken whole as the folder and leaves the file name
  // empty. From a relative path such as `a/b/links.txt` the file name is kept and the folders are
  // dropped. An empty title gives the default "Save".
  const Case cases[] = {
      {"nothing", json(), {"Save", "", "", {}}},
      {"title", {{"title", "Export links"}}, {"Export links", "", "", {}}},
      {"empty title", {{"title", ""}}, {"Save", "", "", {}}},
      {"file name alone", {{"defaultPath", "links.txt"}}, {"Save", "", "links.txt", {}}},
      {"absolute file",
       {{"defaultPath", "/home/u/links.txt"}},
       {"Save", "/home/u", "links.txt", {}}},
      {"relative with folders", {{"defaultPath", "a/b/links.txt"}}, {"Save", "", "links.txt", {}}},
      {"folder by its slash", {{"defaultPath", "/home/u/"}}, {"Save", "/home/u/", "", {}}},
      {"existing folder", {{"defaultPath", existing}}, {"Save", existing, "", {}}},
      {"null path", {{"defaultPath", nullptr}}, {"Save", "", "", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the options under their key; for the first row that makes `options` null, which must
    // read like no options at all.
    const auto read = read_save_dialog_request({{"options", c.options}});
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().title, c.expected.title);
    EXPECT_EQ(read.value().folder, c.expected.folder);
    EXPECT_EQ(read.value().file_name, c.expected.file_name);
  }
  const auto numeric = read_save_dialog_request({{"options", {{"defaultPath", 3}}}});
  ASSERT_FALSE(numeric.ok());
  EXPECT_EQ(numeric.error(),
            "invalid args `defaultPath` for command `dialog:save`: invalid type: integer `3`, "
            "expected a string");
}

// Each extension becomes a "*.<extension>" pattern, so nothing that a pattern reads otherwise
// gets through.
TEST(ReadDialogFilters, AcceptsNamedListsOfPlainExtensions) {
  // `failure` is just the end of the error, because the part before it names the command and
  // differs between the two dialogs.
  struct Case {
    const char* name;
    json filters;
    const char* failure;  // nullptr: accepted
  };
  // Filters are counted from 1 in the errors, so the bad extension in the second entry is reported
  // as "filter 2". A lone `*` is allowed although it is a pattern character, but `[pj]ng` is not.
  // Extensions come without their dot: `.png` would turn into the pattern `*..png`. An empty list
  // is accepted and gives no filters.
  const Case cases[] = {
      {"two filters",
       json::array({{{"name", "Images"}, {"extensions", {"png", "jpg"}}},
                    {{"name", "All"}, {"extensions", {"*"}}}}),
       nullptr},
      {"none", json::array(), nullptr},
      {"not a list", "png", "invalid type: string \"png\", expected a sequence"},
      {"entry not a map", json::array({"png"}),
       "filter 1: invalid type: string \"png\", expected a map"},
      {"no name", json::array({{{"extensions", {"png"}}}}), "filter 1: `name` is not text"},
      {"extensions not a list", json::array({{{"name", "I"}, {"extensions", "png"}}}),
       "filter 1: `extensions` is not a list of texts"},
      {"extension a number", json::array({{{"name", "I"}, {"extensions", {1}}}}),
       "filter 1: `extensions` is not a list of texts"},
      {"pattern characters",
       json::array(
           {{{"name", "I"}, {"extensions", {"png"}}}, {{"name", "J"}, {"extensions", {"[pj]ng"}}}}),
       "filter 2: extension not allowed: [pj]ng"},
      {"a path", json::array({{{"name", "I"}, {"extensions", {"../x"}}}}),
       "filter 1: extension not allowed: ../x"},
      {"dotted", json::array({{{"name", "I"}, {"extensions", {".png"}}}}),
       "filter 1: extension not allowed: .png"},
      {"empty", json::array({{{"name", "I"}, {"extensions", {""}}}}),
       "filter 1: extension not allowed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both readers get the same filters, so the save and open dialogs are held to one set of
    // rules.
    const auto save = read_save_dialog_request({{"options", {{"filters", c.filters}}}});
    const auto open = read_open_dialog_request({{"options", {{"filters", c.filters}}}});
    if (c.failure == nullptr) {
      ASSERT_TRUE(save.ok()) << save.error();
      ASSERT_TRUE(open.ok()) << open.error();
      EXPECT_EQ(save.value().filters.size(), c.filters.size());
      EXPECT_EQ(open.value().filters.size(), c.filters.size());
    } else {
      ASSERT_FALSE(save.ok());
      ASSERT_FALSE(open.ok());
      EXPECT_EQ(save.error(),
                std::string("invalid args `filters` for command `dialog:save`: ") + c.failure);
      EXPECT_EQ(open.error(),
                std::string("invalid args `filters` for command `dialog:open`: ") + c.failure);
    }
  }
  // The loop compares only how many filters were read; this checks that the name and the
  // extensions arrive, in their given order.
  const auto two = read_save_dialog_request(
      {{"options",
        {{"filters", json::array({{{"name", "Images"}, {"extensions", {"png", "jpg"}}}})}}}});
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.value().filters.at(0).name, "Images");
  // The parentheses around the vector are needed, because the macro would otherwise split its
  // arguments at the comma inside the braces.
  EXPECT_EQ(two.value().filters.at(0).extensions, (std::vector<std::string>{"png", "jpg"}));
}

}  // namespace
}  // namespace tavrin
