/*
 * Runs the event commands against a real EventHub and records what it would send to the page. A
 * Recorded object joins the hub, the command registry and the list of deliveries: a listen command
 * adds a page listener and answers with its id, an emit puts one delivery with the ids of the
 * matching listeners into the list, and an unlisten takes the id back. The last test checks the
 * script text that carries a delivery into the page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_events.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

// The hub with its page side recorded, as the web view would receive it.
struct Recorded {
  EventHub hub;
  CommandRegistry registry;
  std::vector<PageDelivery> page;
  Recorded() {
    // The sink keeps a pointer to this object, so a Recorded must stay where it was built: a copy
    // would go on filling the original's list.
    hub.set_page_sink([this](const PageDelivery& delivery) { page.push_back(delivery); });
    register_event_commands(registry, hub);
  }
  // Gives the answer or the error as one string, so a test compares both in the same way.
  // Successful answers are JSON text, such as "null", "true" or an id.
  std::string call(const char* command, const json& args) {
    auto answer = call_and_wait(registry, command, args);
    return answer ? answer.value() : answer.error();
  }
};

TEST(PageEvents, ReachTheListenersOfTheirNameOnBothSidesUntilTheyStopListening) {
  Recorded r;
  std::vector<json> host_heard;
  r.hub.listen_in_host("sync/done", [&](const json& payload) { host_heard.push_back(payload); });
  const std::string first = r.call("event:listen", {{"event", "sync/done"}});
  const std::string second = r.call("event:listen", {{"event", "sync/done"}});
  const std::string other = r.call("event:listen", {{"event", "other"}});
  EXPECT_NE(first, second);

  EXPECT_EQ(r.call("event:emit", {{"event", "sync/done"}, {"payload", {{"files", 3}}}}), "null");
  // Two listeners on the page still mean one delivery, which lists both ids in the order they were
  // added.
  ASSERT_EQ(r.page.size(), 1U);
  EXPECT_EQ(r.page[0].event, "sync/done");
  EXPECT_EQ(r.page[0].payload, json({{"files", 3}}));
  // The answers are the ids as JSON text, so joining them inside brackets gives the expected array
  // of numbers.
  EXPECT_EQ(json(r.page[0].listeners), json::parse("[" + first + "," + second + "]"));
  EXPECT_EQ(host_heard, std::vector<json>{json({{"files", 3}})});

  // Only to the window: the host's listeners belong to none.
  EXPECT_EQ(r.call("event:emit_to", {{"target", "main"}, {"event", "sync/done"}}), "null");
  EXPECT_EQ(r.page.size(), 2U);
  // An emit without a payload delivers null.
  EXPECT_EQ(r.page[1].payload, nullptr);
  EXPECT_EQ(host_heard.size(), 1U);

  EXPECT_EQ(r.call("event:unlisten", {{"event", "other"}, {"id", json::parse(first)}}), "false")
      << "an id under another name is not removed";
  EXPECT_EQ(r.call("event:unlisten", {{"event", "sync/done"}, {"id", json::parse(first)}}), "true");
  EXPECT_EQ(r.call("event:unlisten", {{"event", "sync/done"}, {"id", json::parse(first)}}),
            "false");
  // The remaining listener still gets the event, and the removed id is gone from the list.
  r.call("event:emit", {{"event", "sync/done"}});
  ASSERT_EQ(r.page.size(), 3U);
  EXPECT_EQ(json(r.page[2].listeners), json::parse("[" + second + "]"));

  // Nobody on the page listens: nothing is sent to it.
  r.call("event:unlisten", {{"event", "sync/done"}, {"id", json::parse(second)}});
  r.call("event:emit", {{"event", "sync/done"}});
  EXPECT_EQ(r.page.size(), 3U);
  // The host heard the three emits but not the emit_to, and it goes on hearing them when nobody on
  // the page listens.
  EXPECT_EQ(host_heard.size(), 3U);
  (void)other;

  // The listener for "other" was never removed, so without this call the next emit would be a
  // fourth delivery.
  r.hub.forget_page_listeners();
  r.call("event:emit", {{"event", "other"}});
  EXPECT_EQ(r.page.size(), 3U) << "a new document hears nothing the old one listened to";
}

TEST(PageEvents, ApplicationEventsAreListenedToUnderTheirOwnNames) {
  Recorded r;
  // The page listens to "focus", while the host emits the event as "app:focus". The short name is
  // also the one to give when the listener is removed.
  const std::string id = r.call("app:listen", {{"event", "focus"}});
  r.hub.emit("app:focus", {{"focused", false}});
  ASSERT_EQ(r.page.size(), 1U);
  EXPECT_EQ(r.page[0].event, "app:focus");
  EXPECT_EQ(r.call("app:unlisten", {{"event", "theme"}, {"id", json::parse(id)}}), "false");
  EXPECT_EQ(r.call("app:unlisten", {{"event", "focus"}, {"id", json::parse(id)}}), "true");
}

TEST(PageEvents, RefuseBadNamesTargetsPayloadsAndTooManyListeners) {
  Recorded r;
  // The limit counts the payload as JSON. This string alone has exactly 262144 bytes, and its two
  // quotes bring it to the 262146 named in the error.
  const std::string big(kMaxEventPayloadBytes, 'x');
  struct Case {
    const char* command;
    json args;
    const char* failure;
  };
  const Case cases[] = {
      {"event:emit", json::object(),
       "invalid args `event` for command `event:emit`: command event:emit missing required key "
       "event"},
      {"event:listen",
       {{"event", ""}},
       "invalid args `event` for command `event:listen`: an event name is 1 to 128 letters, "
       "digits, `-`, `/`, `:` or `_`, found \"\""},
      {"event:listen",
       {{"event", "a b"}},
       "invalid args `event` for command `event:listen`: an event name is 1 to 128 letters, "
       "digits, `-`, `/`, `:` or `_`, found \"a b\""},
      {"event:emit",
       {{"event", "e"}, {"payload", big}},
       "invalid args `payload` for command `event:emit`: a payload takes at most 256 KiB "
       "(262144 bytes) as JSON, this one 262146"},
      {"event:emit_to",
       {{"target", "settings"}, {"event", "e"}},
       "no window or web view labelled settings"},
      {"event:emit_to",
       {{"event", "e"}},
       "invalid args `target` for command `event:emit_to`: command event:emit_to missing "
       "required key target"},
      {"event:unlisten",
       {{"event", "e"}, {"id", 0}},
       "invalid args `id` for command `event:unlisten`: invalid value: integer `0`, expected an "
       "integer from 1 to 9223372036854775807"},
      {"app:listen",
       {{"event", "close"}},
       "invalid args `event` for command `app:listen`: unknown variant `close`, expected one of "
       "`focus`, `theme`, `resize`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 80));
    EXPECT_EQ(r.call(c.command, c.args), c.failure);
  }
  // A name of exactly the greatest length is accepted. An id starts with a digit, while the
  // refusals of bad arguments start with "invalid", so the first letter tells them apart.
  const std::string long_name(kMaxEventNameBytes, 'n');
  EXPECT_NE(r.call("event:listen", {{"event", long_name}}).front(), 'i');
  // The long name already took one place and the refused calls took none, so counting from 1 fills
  // the page's 1024 places.
  for (std::size_t i = 1; i < kMaxPageListeners; ++i) r.call("event:listen", {{"event", "e"}});
  EXPECT_EQ(r.call("event:listen", {{"event", "e"}}),
            "too many event listeners: the page holds 1024, the most it may");
}

TEST(PageEvents, TheScriptForThePageCarriesTheDeliveryAsText) {
  // The payload holds what could break out of a script: both kinds of quotes, a closing script tag
  // and the line separator U+2028.
  const PageDelivery delivery{"done", {{"quote", "it's \"</script>\"\u2028"}}, {4, 9}};
  const std::string script = page_event_script(delivery);
  const std::string head =
      "document.dispatchEvent(new CustomEvent('tavrin-bridge-event', {detail: ";
  ASSERT_TRUE(script.starts_with(head)) << script;
  // What lies between the head and the last four characters is the string literal. The check of
  // the head comes first because the lengths are worked out from it.
  const std::string literal = script.substr(head.size(), script.size() - head.size() - 4);
  EXPECT_EQ(script.substr(script.size() - 4), "}));");
  // Two parses are needed: the first turns the literal into its text, the second reads that text
  // as the delivery's JSON.
  const json detail = json::parse(json::parse(literal).get<std::string>());
  EXPECT_EQ(detail,
            json({{"event", "done"}, {"payload", delivery.payload}, {"listeners", {4, 9}}}));
}

}  // namespace
}  // namespace tavrin
