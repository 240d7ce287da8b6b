/*
 * Checks which platform calls are admitted, judged by the window, the page URI and the command
 * name. The tables compare admit_platform_call with the exact failure text, first for the page in
 * the main window and then for other windows and origins. The last test walks the configured list
 * itself and compares it with the table of handlers, so that the two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_config.hpp"
#include "permissions.hpp"
#include "platform_permissions.hpp"

namespace tavrin {
namespace {

// A page below the origin rather than the origin itself, since calls come from any path of the
// page.
constexpr const char* kPage = "tavrin://localhost/sync";

struct AdmitCase {
  const char* command;
  const char* failure;  // nullptr: admitted
};

// Our page in the main window: one row per service, for what it may call, what is permitted but
// not built, and what the list leaves out.
TEST(AdmitPlatformCall, FollowsTheListForOurPageInTheMainWindow) {
  // The two failure texts tell the cases apart: "not allowed" means no entry covers the name, "not
  // supported" means an entry covers it but no handler exists. That is why store:* and keyring:*
  // differ. The store is granted whole, so the star passes as an operation that nobody handles,
  // while the keyring operations are listed singly and the star matches none. Names are compared
  // with their case, so APP:NAME is refused.
  const AdmitCase cases[] = {
      {"app:name", nullptr},
      {"app:version", nullptr},
      {"app:identifier", nullptr},
      {"app:listen", nullptr},
      {"app:set_theme", "app:set_theme not allowed"},
      {"event:emit", nullptr},
      {"event:emit_everywhere", "event:emit_everywhere not allowed"},
      {"window:title", nullptr},
      {"window:inner_size", nullptr},
      {"window:outer_position", nullptr},
      {"window:is_maximized", nullptr},
      {"window:toggle_maximize", nullptr},
      {"window:scale_factor", nullptr},
      {"window:set_close_question", nullptr},
      {"window:set_title", "window:set_title not allowed"},
      {"window:close", "window:close not allowed"},
      {"window:set_size", "window:set_size not allowed"},
      {"webview:size", nullptr},
      {"webview:navigate", "webview:navigate not allowed"},
      {"path:join", nullptr},
      {"image:size", nullptr},
      {"menu:new", "menu:new not supported"},
      {"tray:set_icon", nullptr},
      {"tray:set_menu", nullptr},
      {"tray:next_events", nullptr},
      {"tray:blink", "tray:blink not supported"},
      {"resources:close", nullptr},
      {"dialog:open", nullptr},
      {"dialog:save", nullptr},
      {"dialog:message", nullptr},
      {"dialog:ask", nullptr},
      {"dialog:confirm", nullptr},
      {"dialog:print", "dialog:print not allowed"},
      {"notification:notify", nullptr},
      {"notification:permission", nullptr},
      {"notification:cancel", nullptr},
      {"notification:list_channels", nullptr},
      {"notification:schedule", "notification:schedule not supported"},
      {"store:get", nullptr},
      {"store:save", nullptr},
      {"store:compact", "store:compact not supported"},
      {"http:fetch", nullptr},
      {"process:exit", nullptr},
      {"process:restart", nullptr},
      {"process:spawn", "process:spawn not allowed"},
      {"keyring:get", nullptr},
      {"keyring:set", nullptr},
      {"keyring:delete", nullptr},
      {"keyring:list", "keyring:list not allowed"},
      {"keyring:*", "keyring:* not allowed"},
      {"updater:check", nullptr},
      {"updater:download", nullptr},
      {"updater:install", nullptr},
      {"updater:download_and_install", nullptr},
      {"updater:rollback", "updater:rollback not allowed"},
      {"shell:open", "shell:open not allowed"},
      {"fs:read_file", "fs:read_file not allowed"},
      // A whole-service entry names the service and then an operation, nothing shorter.
      {"menu:", "menu: not allowed"},
      {"menu", "menu not allowed"},
      {"menus:new", "menus:new not allowed"},
      {"store:*", "store:* not supported"},
      {"", " not allowed"},
      {"APP:NAME", "APP:NAME not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The failure starts with the command as it was sent, so the empty command gives a text that
    // begins with a space.
    const auto admitted = admit_platform_call("main", kPage, c.command);
    if (c.failure == nullptr) {
      EXPECT_TRUE(admitted.ok()) << admitted.error();
    } else {
      ASSERT_FALSE(admitted.ok());
      EXPECT_EQ(admitted.error(), c.failure);
    }
  }
}

// Every call that our page in the main window may make is refused anywhere else.
TEST(AdmitPlatformCall, RefusesEveryCallFromAnotherWindowOrOrigin) {
  struct Caller {
    const char* window;
    const char* uri;
  };
  // Each row spoils one thing: the first three have the right page but the wrong window name,
  // where Main differs from main only by case; the others have the right window but a foreign,
  // similar or empty URI.
  const Caller callers[] = {
      {"settings", kPage},
      {"", kPage},
      {"Main", kPage},
      {"main", "https://tavrin.example/"},
      {"main", "http://localhost/"},
      {"main", "tavrin://localhost.example.org/"},
      {"main", "tavrin://localhostx/"},
      {"main", "about:blank"},
      {"main", ""},
      {"main", "file:///tmp/index.html"},
  };
  // menu:new is here on purpose to be seen next to its row above: from the main window it is "not
  // supported", but from elsewhere it must be "not allowed", so the caller is judged before the
  // handler is looked up.
  const char* commands[] = {"app:name",
                            "window:title",
                            "window:toggle_maximize",
                            "dialog:open",
                            "store:set",
                            "notification:notify",
                            "http:fetch",
                            "process:exit",
                            "updater:install",
                            "menu:new",
                            "event:emit",
                            "dialog:save",
                            "notification:cancel",
                            "updater:check",
                            "keyring:get",
                            "keyring:set",
                            "keyring:delete"};
  for (const auto& caller : callers) {
    for (const char* command : commands) {
      SCOPED_TRACE(std::string(caller.window) + " " + caller.uri + " " + command);
      // The plain yes or no and the admission with its text are both asked, since they must agree.
      EXPECT_FALSE(platform_call_permitted(caller.window, caller.uri, command));
      const auto admitted = admit_platform_call(caller.window, caller.uri, command);
      ASSERT_FALSE(admitted.ok());
      EXPECT_EQ(admitted.error(), std::string(command) + " not allowed");
    }
  }
}

TEST(AdmitPlatformCall, AcceptsEveryPathOfOurPage) {
  // app:name is admitted for the main window, so the URI alone decides these results.
  for (const char* uri : {"tavrin://localhost", "tavrin://localhost/", "tavrin://localhost/albums",
                          "tavrin://localhost?x=1", "tavrin://localhost/#top"}) {
    SCOPED_TRACE(uri);
    EXPECT_TRUE(admit_platform_call("main", uri, "app:name").ok());
  }
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Every operation the list names one by one has a handler; only the services the list grants
// whole ("<service>:*") may still lack some of theirs, and of those only the menus lack all.
TEST(AdmitPlatformCall, EveryOperationTheListNamesIsBuilt) {
  // Window and origin come from the configuration here, so the test follows the list when those
  // settings change.
  const std::string page = std::string(config::kPageOrigin) + "/";
  for (const std::string_view entry : config::kPermittedCalls) {
    const std::string command(entry);
    // A whole-service entry names no single operation that could be called; the second loop deals
    // with these.
    if (command.ends_with(":*")) continue;
    const auto admitted = admit_platform_call(config::kPermittedWindow, page, command);
    // The error is read only after a failure, because the message is put together from a result
    // that may hold none.
    EXPECT_TRUE(admitted.ok()) << command << ": " << (admitted ? "" : admitted.error());
  }
  for (const std::string_view entry : config::kPermittedCalls) {
    if (!entry.ends_with(":*")) continue;
    // Drops the star but keeps the colon: "menu:*" becomes "menu:", which a command such as
    // menus:new does not start with.
    const std::string service(entry.substr(0, entry.size() - 1));
    const bool built = std::any_of(
        platform_commands().begin(), platform_commands().end(),
        [&](const PlatformCommand& command) { return command.name.starts_with(service); });
    // One handler is enough for a service to count as built. The menus are expected to have none,
    // so the first menu handler makes this line fail and the exception has to go.
    EXPECT_EQ(built, service != "menu:") << service;
  }
}

}  // namespace
}  // namespace tavrin
