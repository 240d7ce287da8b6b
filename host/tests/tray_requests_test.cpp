/*
 * Checks that the JSON arguments of tray commands are either read or refused with an exact text,
 * that the tray label is chosen from two titles, and that page events reach a waiting call. The
 * argument tests are tables: each row's JSON is parsed, handed to the reader for its command, and
 * the result is reduced to one string for comparison. The queue tests hand `PageEventQueue` a
 * reply that records its answers, then push events or close the queue and look at what was
 * recorded. Refusal texts are compared whole, so a change of wording in a reader must be repeated
 * here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "page_event_queue.hpp"
#include "tray_requests.hpp"

namespace tavrin {
namespace {

using Json = nlohmann::json;

// Folds success and failure into one string, so a table needs a single expected column whatever
// type the reader returns. The value itself is dropped; "read" only says that there was one.
template <class Value>
std::string failure_of(const Result<Value>& read) {
  return read ? std::string("read") : read.error();
}

// The ids differ (i0, i1, ...) and each item is valid by itself, so the count is the only thing
// left to refuse.
std::string items_of(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    items.push_back({{"id", "i" + std::to_string(i)}, {"text", "Item"}});
  }
  // The inner braces form a key and value pair, which makes nlohmann build an object here rather
  // than an array.
  return Json{{"items", items}}.dump();
}

// The path in a refusal depends on the kind of mistake: a bad id or text is named with its
// position, as in `items/0/id`, while a missing key or a wrong type is named by the key alone, as
// in `id` or `enabled`.
TEST(TrayArguments, TheMenuIsReadOrRefusedNamingWhatIsWrong) {
  struct Case {
    std::string args;
    std::string expected;  // "read", or the failure
  };
  const std::string prefix = "invalid args `";
  // The item limit is tested on both sides: 32 are read, 33 refused. An id of 65 bytes and a text
  // of 201 are each one over their limit. In the raw string, `\n` is still two characters; parsing
  // the JSON turns it into the control character that gets refused.
  const Case cases[] = {
      {R"({"items": []})", "read"},
      {R"({"items": [{"id": "a", "text": "Pause"}, {"separator": true},
                     {"id": "b", "text": "Resume", "enabled": false}]})",
       "read"},
      {items_of(32), "read"},
      {items_of(33),
       prefix + "items` for command `tray:set_menu`: invalid length 33, expected at most 32"},
      {R"({})",
       prefix + "items` for command `tray:set_menu`: command tray:set_menu missing required key "
                "items"},
      {R"({"items": {"id": "a"}})",
       prefix + "items` for command `tray:set_menu`: invalid type: map, expected a sequence"},
      {R"({"items": ["Pause"]})",
       prefix + "items/0` for command `tray:set_menu`: an item is an object"},
      {R"({"items": [{"text": "Pause"}]})",
       prefix + "id` for command `tray:set_menu`: command tray:set_menu missing required key id"},
      {R"({"items": [{"id": "", "text": "Pause"}]})",
       prefix + "items/0/id` for command `tray:set_menu`: an id has 1 to 64 bytes"},
      {R"({"items": [{"id": ")" + std::string(65, 'x') + R"(", "text": "Pause"}]})",
       prefix + "items/0/id` for command `tray:set_menu`: an id has 1 to 64 bytes"},
      {R"({"items": [{"id": "a", "text": ""}]})",
       prefix + "items/0/text` for command `tray:set_menu`: a text has 1 to 200 bytes and no "
                "control characters"},
      {R"({"items": [{"id": "a", "text": "two\nlines"}]})",
       prefix + "items/0/text` for command `tray:set_menu`: a text has 1 to 200 bytes and no "
                "control characters"},
      {R"({"items": [{"id": "a", "text": ")" + std::string(201, 'x') + R"("}]})",
       prefix + "items/0/text` for command `tray:set_menu`: a text has 1 to 200 bytes and no "
                "control characters"},
      {R"({"items": [{"id": "a", "text": "Pause", "enabled": "yes"}]})",
       prefix + "enabled` for command `tray:set_menu`: invalid type: string \"yes\", expected a "
                "boolean"},
      {R"({"items": [{"id": "a", "text": "Pause"}, {"id": "a", "text": "Again"}]})",
       prefix + "items/1/id` for command `tray:set_menu`: the id \"a\" is taken by an earlier "
                "item"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(read_tray_menu(Json::parse(c.args))), c.expected) << c.args;
  }
}

TEST(TrayArguments, ItemsKeepTheirOrderEnabledStateAndSeparators) {
  const auto items = read_tray_menu(Json::parse(
      R"({"items": [{"id": "b", "text": "Resume", "enabled": false}, {"separator": true},
                    {"id": "a", "text": "Pause"}]})"));
  // Stops the test here on a refusal, because the lines below need a value to look into.
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items.value().size(), 3U);
  EXPECT_EQ(items.value()[0].id, "b");
  EXPECT_FALSE(items.value()[0].enabled);
  EXPECT_TRUE(items.value()[1].separator);
  EXPECT_EQ(items.value()[2].text, "Pause");
  // This item gave no `enabled` key, so the check fixes the default as true.
  EXPECT_TRUE(items.value()[2].enabled);
}

TEST(TrayArguments, IconTextsAndVisibilityAreReadOrRefused) {
  struct Case {
    std::string command;
    std::string args;
    std::string expected;
  };
  // Shared by four rows that break the rule differently: a slash together with a leading dot, a
  // slash alone, a leading dot alone, and an empty name.
  const std::string icon_rule =
      "invalid args `icon` for command `tray:set_icon`: an icon name has 1 to 128 letters, "
      "digits, '-', '_' or '.', and does not start with '.'";
  // Null is accepted for an icon or a text but refused for `visible`, which must be a boolean. An
  // array in place of the object counts as a missing key.
  const Case cases[] = {
      {"tray:set_icon", R"({"icon": "folder-sync"})", "read"},
      {"tray:set_icon", R"({"icon": null})", "read"},
      {"tray:set_icon", R"({"icon": "../../etc/passwd"})", icon_rule},
      {"tray:set_icon", R"({"icon": "/usr/share/icons/a.png"})", icon_rule},
      {"tray:set_icon", R"({"icon": ".hidden"})", icon_rule},
      {"tray:set_icon", R"({"icon": ""})", icon_rule},
      {"tray:set_icon", R"({})",
       "invalid args `icon` for command `tray:set_icon`: command tray:set_icon missing required "
       "key icon"},
      {"tray:set_title", R"({"text": "3 new"})", "read"},
      {"tray:set_title", R"({"text": null})", "read"},
      {"tray:set_tooltip", R"({"text": ")" + std::string(201, 'x') + R"("})",
       "invalid args `text` for command `tray:set_tooltip`: a text has at most 200 bytes and no "
       "control characters"},
      {"tray:set_title", R"({"text": 3})",
       "invalid args `text` for command `tray:set_title`: invalid type: integer `3`, expected a "
       "string"},
      {"tray:set_title", R"([])",
       "invalid args `text` for command `tray:set_title`: command tray:set_title missing "
       "required key text"},
      {"tray:set_visible", R"({"visible": false})", "read"},
      {"tray:set_visible", R"({"visible": null})",
       "invalid args `visible` for command `tray:set_visible`: invalid type: null, expected a "
       "boolean"},
      {"tray:set_visible", R"({"visible": "no"})",
       "invalid args `visible` for command `tray:set_visible`: invalid type: string \"no\", "
       "expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto args = Json::parse(c.args);
    std::string got;
    if (c.command == "tray:set_icon") {
      got = failure_of(read_tray_icon(args));
    } else if (c.command == "tray:set_visible") {
      got = failure_of(read_tray_visible(args));
    } else {
      // Title and tooltip share this reader, so it is given the command to name in its refusal.
      // Any command without a branch above also lands here.
      got = failure_of(read_tray_text(c.command, args));
    }
    EXPECT_EQ(got, c.expected) << c.command << " " << c.args;
  }
}

TEST(TrayLabel, ShowsARunningSyncsProgressBeforeThePagesTitle) {
  struct Case {
    const char* window_title;
    const char* page_title;
    const char* label;
  };
  // With "Syncing 3/10 – Tavrin Desktop" and the page title "3 new", the label is "Syncing 3/10":
  // the part before the dash wins. A window title without progress leaves the page title, even an
  // empty one.
  const Case cases[] = {
      {"Tavrin Desktop", "", ""},
      {"Tavrin Desktop", "3 new", "3 new"},
      {"Syncing 3/10 \u2013 Tavrin Desktop", "3 new", "Syncing 3/10"},
      {"Syncing 4/10 (1 failed) \u2013 Folder sync", "", "Syncing 4/10 (1 failed)"},
      {"Syncing \u2013 Tavrin Desktop", "", "Syncing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_label_for(c.window_title, c.page_title), c.label) << c.window_title;
  }
}

// Collects what a call was answered with.
struct Answers {
  // One entry per answer, so the size also shows whether a call was answered twice.
  std::vector<std::string> got;
  // The reply keeps a pointer to this object, which must therefore stay in place until the call
  // has been answered.
  CommandReply reply() {
    return CommandReply([this](Result<std::string> answer) {
      got.push_back(answer ? answer.value() : "failed: " + answer.error());
    });
  }
};

TEST(PageEventQueue, AWaitingCallIsAnsweredByTheNextEventAndKeptEventsAtOnce) {
  PageEventQueue queue;
  Answers first;
  queue.wait(first.reply());
  EXPECT_TRUE(first.got.empty()) << "nothing to tell yet";
  queue.push({{"event", "tray:sync_all"}});
  EXPECT_EQ(first.got, std::vector<std::string>{R"([{"event":"tray:sync_all"}])"});

  // The first call was used up by the event before, so nobody is waiting and both events are kept,
  // to go out together in the order they came.
  queue.push({{"event", "tray:item"}, {"id", "a"}});
  queue.push({{"event", "tray:item"}, {"id", "b"}});
  Answers second;
  queue.wait(second.reply());
  EXPECT_EQ(second.got, std::vector<std::string>{
                            R"([{"event":"tray:item","id":"a"},{"event":"tray:item","id":"b"}])"});
}

TEST(PageEventQueue, ANewerCallTakesTheWaitingOnesPlaceAndClosingAnswersIt) {
  PageEventQueue queue;
  Answers old_page;
  Answers new_page;
  queue.wait(old_page.reply());
  queue.wait(new_page.reply());
  // The replaced call is not left hanging: it ends with an empty list of events.
  EXPECT_EQ(old_page.got, std::vector<std::string>{"[]"});
  EXPECT_TRUE(new_page.got.empty());
  queue.push({{"event", "tray:sync_all"}});
  EXPECT_EQ(new_page.got.size(), 1U);
  EXPECT_EQ(old_page.got.size(), 1U) << "answered once only";

  Answers last;
  queue.wait(last.reply());
  // `last` is still waiting at this point, so its empty list can only come from closing.
  queue.close();
  EXPECT_EQ(last.got, std::vector<std::string>{"[]"});
}

TEST(PageEventQueue, APageThatStopsAskingHoldsOnlyTheNewestEvents) {
  // Room for three events: of the ids 0 to 4 pushed below, 0 and 1 are dropped and 2, 3 and 4
  // remain, oldest first.
  PageEventQueue queue(3);
  for (int i = 0; i < 5; ++i) queue.push({{"event", "tray:item"}, {"id", std::to_string(i)}});
  Answers answers;
  queue.wait(answers.reply());
  ASSERT_EQ(answers.got.size(), 1U);
  const auto events = Json::parse(answers.got[0]);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].at("id"), "2");
  EXPECT_EQ(events[2].at("id"), "4");
}

}  // namespace
}  // namespace tavrin
