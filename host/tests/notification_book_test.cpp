/*
 * Exercises the NotificationBook without showing anything on a desktop: the channels and action
 * types it registers, the list of active notifications and the text form of a button's target. The
 * calls take the JSON arguments of the notification commands, so the expected errors carry the
 * command names. Each test starts with an empty book, and within a test the steps build on what
 * earlier ones left in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "notification_book.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

TEST(NotificationBook, ChannelsNameThePriorityTheirNotificationsTake) {
  NotificationBook book;
  struct Case {
    json args;
    const char* failure;  // nullptr: made
    NotificationPriority priority;
  };
  // Without an importance the channel gets normal priority. In the refused cases the priority is
  // only a filler and is not compared.
  const Case cases[] = {
      {{{"id", "sync"}, {"name", "Sync"}}, nullptr, NotificationPriority::normal},
      {{{"id", "quiet"}, {"name", "Q"}, {"importance", "low"}}, nullptr, NotificationPriority::low},
      {{{"id", "loud"}, {"name", "L"}, {"importance", "high"}},
       nullptr,
       NotificationPriority::high},
      {{{"id", "now"}, {"name", "N"}, {"importance", "urgent"}},
       nullptr,
       NotificationPriority::urgent},
      {{{"id", "x"}, {"name", "X"}, {"importance", "max"}},
       "invalid args `importance` for command `notification:create_channel`: unknown variant "
       "`max`, expected one of `low`, `default`, `high`, `urgent`",
       {}},
      {{{"id", ""}, {"name", "X"}},
       "invalid args `id` for command `notification:create_channel`: an id is 1 to 64 bytes on "
       "one line",
       {}},
      {{{"id", "a\nb"}, {"name", "X"}},
       "invalid args `id` for command `notification:create_channel`: an id is 1 to 64 bytes on "
       "one line",
       {}},
      {{{"id", "x"}},
       "invalid args `name` for command `notification:create_channel`: command "
       "notification:create_channel missing required key name",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto made = book.create_channel(c.args);
    if (c.failure == nullptr) {
      ASSERT_TRUE(made.ok()) << made.error();
      // The lookup by "id" needs the key to be there, because reading a missing key of a const
      // json is undefined. The cases that succeed all have one.
      ASSERT_NE(book.channel(c.args["id"]), nullptr);
      EXPECT_EQ(book.channel(c.args["id"])->priority, c.priority);
    } else {
      EXPECT_EQ(made.ok() ? "made" : made.error(), c.failure);
    }
  }
  // Four of the eight cases were refused and must have left nothing behind.
  EXPECT_EQ(book.channels().size(), 4U);
  // The channel made third comes first: the list is in order of id, and loud sorts before now,
  // quiet and sync.
  EXPECT_EQ(book.channels()[0], json({{"id", "loud"}, {"name", "L"}, {"importance", "high"}}));
  EXPECT_TRUE(book.delete_channel({{"id", "loud"}}).value());
  EXPECT_FALSE(book.delete_channel({{"id", "loud"}}).value());
  EXPECT_EQ(book.channel("loud"), nullptr);
  // Three channels are left after the deletion, and 29 more bring the book to its limit of 32.
  for (int i = 0; i < 29; ++i) {
    ASSERT_TRUE(book.create_channel({{"id", "c" + std::to_string(i)}, {"name", "n"}}).ok());
  }
  EXPECT_EQ(book.create_channel({{"id", "one too many"}, {"name", "n"}}).error(),
            "too many notification channels: at most 32");
  EXPECT_TRUE(book.create_channel({{"id", "sync"}, {"name", "renamed"}}).ok())
      << "replacing a channel takes no room";
}

TEST(NotificationBook, ActionTypesHoldAtMostThreeButtons) {
  NotificationBook book;
  const json two = {
      {"id", "done"},
      {"actions", {{{"id", "open"}, {"title", "Open"}}, {{"id", "retry"}, {"title", "Retry"}}}}};
  ASSERT_TRUE(book.register_action_types({{"types", {two}}}).ok());
  ASSERT_NE(book.action_type("done"), nullptr);
  // The buttons keep the order in which they were given.
  EXPECT_EQ(book.action_type("done")->at(1).title, "Retry");
  json four = two;
  four["id"] = "busy";
  // Two more buttons on top of the copied two make four, one over the limit.
  for (const char* id : {"a", "b"}) four["actions"].push_back({{"id", id}, {"title", id}});
  EXPECT_EQ(book.register_action_types({{"types", {four}}}).error(),
            "invalid args `actions` for command `notification:register_action_types`: a "
            "notification shows at most 3 buttons, type `busy` has 4");
  EXPECT_EQ(book.action_type("busy"), nullptr) << "a refused call registers nothing";
  EXPECT_EQ(book.register_action_types({{"types", {{{"id", "t"}, {"actions", {{{"id", "x"}}}}}}}})
                .error(),
            "invalid args `title` for command `notification:register_action_types`: command "
            "notification:register_action_types missing required key title");
}

TEST(NotificationBook, ActiveNotificationsAreThoseShownAndNotWithdrawnNewestLast) {
  NotificationBook book;
  // The first argument is the id. Showing an id again replaces its entry and moves it to the end,
  // so "a" follows "b" below.
  book.shown("a", "A", "first");
  book.shown("b", "B", "second");
  book.shown("a", "A2", "again");  // replaces the first
  EXPECT_EQ(book.active(), json::parse(R"([{"id":"b","title":"B","body":"second"},
                                          {"id":"a","title":"A2","body":"again"}])"));
  EXPECT_TRUE(book.withdrawn("b"));
  EXPECT_FALSE(book.withdrawn("b"));
  // Notification "a" is still active here, so this many new ones go one over the limit and push it
  // out as the oldest.
  for (std::size_t i = 0; i < kMaxActiveNotifications; ++i) {
    book.shown(book.next_id(), "t", "b");
  }
  EXPECT_EQ(book.active().size(), kMaxActiveNotifications);
  EXPECT_FALSE(book.withdrawn("a")) << "the oldest were let go";
  // Two calls in a row must differ, or a new notification would replace an earlier one.
  EXPECT_NE(book.next_id(), book.next_id());
}

TEST(NotificationBook, ActionTargetsAndHttpRefusalsReadBack) {
  // Writing and reading back must give the same pair. The target is split at a line break and
  // takes exactly one, so text with none or with two is refused, as the next checks show.
  EXPECT_EQ(read_notification_action_target(notification_action_target("n-1", "open")),
            (std::pair<std::string, std::string>{"n-1", "open"}));
  EXPECT_FALSE(read_notification_action_target("no line break"));
  EXPECT_FALSE(read_notification_action_target("a\nb\nc"));
  // The refusal quotes the rid from the arguments, so a call without one gets the usual error for
  // a missing key instead.
  EXPECT_EQ(refuse_http_request_call("http:fetch_cancel", {{"rid", 4}}),
            "url not allowed on the configured scope: request 4 was never sent");
  EXPECT_EQ(refuse_http_request_call("http:fetch_read_body", json::object()),
            "invalid args `rid` for command `http:fetch_read_body`: command http:fetch_read_body "
            "missing required key rid");
}

}  // namespace
}  // namespace tavrin
