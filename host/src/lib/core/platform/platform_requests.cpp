/*
 * Turns the JSON arguments of platform calls into typed requests, so that the code acting on them
 * need not look at JSON. A reader takes its arguments one after the other and stops at the first
 * failure, whose text goes back in place of a request; a half-filled request is not handed out.
 * The open and save dialogs read from a nested "options" object, the other readers from the
 * arguments themselves. refuse_http_fetch differs in that it gives only the text of a refusal.
 */
#include "platform_requests.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "command_args.hpp"

namespace tavrin {

namespace {

// Shared by notify and cancel; `command` is there for the error text. An empty id is refused
// because read_notification_request leaves the id empty to say that none was given.
Result<std::string> read_notification_id(std::string_view command, const nlohmann::json& args) {
  auto id = CommandArgs(command, args).text("id");
  if (!id) return std::move(id).take_failure();
  if (id.value().empty()) {
    return fail("invalid args `id` for command `" + std::string(command) +
                "`: an empty id names no notification");
  }
  return id;
}

// Treats null like an absent key. The order matters: operator[] on a constant JSON value may be
// used only on an object that has the key.
bool has_value(const nlohmann::json& args, const char* key) {
  return args.is_object() && args.contains(key) && !args[key].is_null();
}

// The result refers either into `args` or to the static empty object, so `args` must outlive it.
// Missing options, or options that are not an object, read as none given.
const nlohmann::json& dialog_options(const nlohmann::json& args) {
  static const nlohmann::json kNoOptions = nlohmann::json::object();
  if (args.is_object()) {
    if (const auto it = args.find("options"); it != args.end() && it->is_object()) return *it;
  }
  return kNoOptions;
}

// Either "*" alone or a bare extension: "png" and "c++" pass, while ".png", "*.png" and "tar.gz"
// fail on the dot or the asterisk.
bool plain_extension(const std::string& extension) {
  return extension == "*" ||
         (!extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
           // isalnum is undefined for negative values, which a plain char can hold for bytes above
           // 127; hence the cast.
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '+' ||
                  c == '-';
         }));
}

// No filters, or null, gives an empty list. Anything wrong in one filter fails the whole call,
// with no filter skipped.
Result<std::vector<FileFilterRequest>> read_filters(std::string_view command,
                                                    const nlohmann::json& options) {
  std::vector<FileFilterRequest> filters;
  if (!has_value(options, "filters")) return filters;
  const auto bad = [command](const std::string& reason) {
    return fail("invalid args `filters` for command `" + std::string(command) + "`: " + reason);
  };
  const auto& list = options["filters"];
  if (!list.is_array()) {
    return bad("invalid type: " + describe_json_value(list) + ", expected a sequence");
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& entry = list[i];
    // Counted from one for the reader of the message: a bad second entry gives "filter 2:
    // extension not allowed: tar.gz".
    const std::string which = "filter " + std::to_string(i + 1) + ": ";
    if (!entry.is_object()) {
      return bad(which + "invalid type: " + describe_json_value(entry) + ", expected a map");
    }
    FileFilterRequest filter;
    if (!entry.contains("name") || !entry["name"].is_string()) {
      return bad(which + "`name` is not text");
    }
    filter.name = entry["name"].get<std::string>();
    const auto extensions = entry.find("extensions");
    // all_of is true for an empty list, so a filter without extensions passes.
    if (extensions == entry.end() || !extensions->is_array() ||
        !std::all_of(extensions->begin(), extensions->end(),
                     [](const nlohmann::json& e) { return e.is_string(); })) {
      return bad(which + "`extensions` is not a list of texts");
    }
    for (const auto& e : *extensions) {
      auto extension = e.get<std::string>();
      if (!plain_extension(extension)) {
        std::string reason = which;
        reason += "extension not allowed: ";
        reason += extension;
        return bad(reason);
      }
      filter.extensions.push_back(std::move(extension));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

Result<NotificationRequest> read_notification_request(const nlohmann::json& args) {
  const CommandArgs read("notification:notify", args);
  auto title = read.text("title");
  if (!title) return std::move(title).take_failure();
  auto body = read.text("body");
  if (!body) return std::move(body).take_failure();
  NotificationRequest request{std::move(title).value(), std::move(body).value(), {}, {}, {}};
  // An absent or null id leaves the field empty, whereas an id given as "" is a failure.
  if (has_value(args, "id")) {
    auto id = read_notification_id("notification:notify", args);
    if (!id) return std::move(id).take_failure();
    request.id = std::move(id).value();
  }
  auto channel = read.optional_text("channelId");
  if (!channel) return std::move(channel).take_failure();
  // No channel and an empty one look the same from here on; the action type below is treated
  // likewise.
  request.channel_id = channel.value().value_or("");
  auto action_type = read.optional_text("actionTypeId");
  if (!action_type) return std::move(action_type).take_failure();
  request.action_type_id = action_type.value().value_or("");
  return request;
}

Result<std::string> read_notification_cancel(const nlohmann::json& args) {
  return read_notification_id("notification:cancel", args);
}

Result<SaveDialogRequest> read_save_dialog_request(const nlohmann::json& args) {
  // A reference into `args` or to the static empty object; `read` works on it, so the keys below
  // are looked up inside "options".
  const auto& options = dialog_options(args);
  const CommandArgs read("dialog:save", options);
  SaveDialogRequest request;
  if (has_value(options, "title")) {
    auto title = read.text("title");
    if (!title) return std::move(title).take_failure();
    request.title = std::move(title).value();
  }
  // Also replaces a title that was given as empty text.
  if (request.title.empty()) request.title = "Save";
  if (has_value(options, "defaultPath")) {
    auto given = read.text("defaultPath");
    if (!given) return std::move(given).take_failure();
    const std::filesystem::path path(given.value());
    std::error_code ignored;
    // "/home/u/a.txt" gives the folder "/home/u" and the name "a.txt", unless it is an existing
    // directory, which becomes the folder as a whole. The trailing slash decides without asking
    // the file system. When the path cannot be examined, the error_code form gives false without
    // throwing, and the last part is taken as a file name.
    if (given.value().ends_with('/') || std::filesystem::is_directory(path, ignored)) {
      // A relative folder is left out, not resolved: "docs/" sets nothing, and "docs/a.txt" sets
      // only the name.
      if (path.is_absolute()) request.folder = path.lexically_normal().string();
    } else {
      request.file_name = path.filename().string();
      if (path.is_absolute()) request.folder = path.parent_path().string();
    }
  }
  auto filters = read_filters("dialog:save", options);
  if (!filters) return std::move(filters).take_failure();
  request.filters = std::move(filters).value();
  return request;
}

// Null and absent are kept apart: null gives an empty optional, while an absent question goes on
// to the reading of a text below. An empty text is still a question, an optional that holds "".
Result<std::optional<std::string>> read_close_question(const nlohmann::json& args) {
  const CommandArgs read("window:set_close_question", args);
  if (args.is_object()) {
    const auto found = args.find("question");
    if (found != args.end() && found->is_null()) return std::optional<std::string>();
  }
  auto question = read.text("question");
  if (!question) return std::move(question).take_failure();
  return std::optional<std::string>(std::move(question).value());
}

Result<KeyringRequest> read_keyring_request(std::string_view command, const nlohmann::json& args) {
  const CommandArgs read(command, args);
  // Passes a failure to read on as it is and turns empty text into a failure of its own.
  const auto non_empty_text = [&](std::string_view key) -> Result<std::string> {
    auto value = read.text(key);
    if (value && value.value().empty()) {
      return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                  "`: empty text");
    }
    return value;
  };
  auto user_id = non_empty_text("userId");
  if (!user_id) return std::move(user_id).take_failure();
  KeyringRequest request{std::move(user_id).value(), {}};
  // The token is read for "keyring:set" alone. For the other commands it stays empty, and one sent
  // along is ignored.
  if (command == "keyring:set") {
    auto token = non_empty_text("token");
    if (!token) return std::move(token).take_failure();
    request.token = std::move(token).value();
  }
  return request;
}

Result<OpenDialogRequest> read_open_dialog_request(const nlohmann::json& args) {
  const nlohmann::json* options = &dialog_options(args);
  const CommandArgs read("dialog:open", *options);
  OpenDialogRequest request;
  auto directory = read.optional_flag("directory", false);
  if (!directory) return std::move(directory).take_failure();
  request.directory = directory.value();
  auto multiple = read.optional_flag("multiple", false);
  if (!multiple) return std::move(multiple).take_failure();
  request.multiple = multiple.value();
  // A title that is not text is ignored here, where the save dialog fails on it.
  if (const auto it = options->find("title"); it != options->end() && it->is_string()) {
    request.title = it->get<std::string>();
  }
  // The default depends on `directory`, so that flag has to be read before this point.
  if (request.title.empty()) request.title = request.directory ? "Select Folder" : "Open";
  auto filters = read_filters("dialog:open", *options);
  if (!filters) return std::move(filters).take_failure();
  request.filters = std::move(filters).value();
  return request;
}

// Serves the three message commands, which differ only in their buttons and in the name shown in
// errors.
Result<MessageDialogRequest> read_message_dialog_request(std::string_view command,
                                                         const nlohmann::json& args) {
  const CommandArgs read(command, args);
  MessageDialogRequest request;
  auto message = read.text("message");
  if (!message) return std::move(message).take_failure();
  request.message = std::move(message).value();
  request.title = config::kProductName;
  // An absent or null title keeps the product name; an empty text replaces it, unlike in the file
  // dialogs.
  if (args.is_object() && args.contains("title") && !args["title"].is_null()) {
    auto title = read.text("title");
    if (!title) return std::move(title).take_failure();
    request.title = std::move(title).value();
  }
  if (args.is_object() && args.contains("kind") && !args["kind"].is_null()) {
    auto kind = read.text("kind");
    if (!kind) return std::move(kind).take_failure();
    if (kind.value() == "warning") {
      request.kind = MessageKind::warning;
    } else if (kind.value() == "error") {
      request.kind = MessageKind::error;
    } else if (kind.value() != "info") {
      // "info" passes without an assignment, so it and a missing kind both leave the kind the
      // request starts with. Other spellings, "Warning" among them, end here.
      return fail("invalid args `kind` for command `" + std::string(command) +
                  "`: unknown variant `" + kind.value() +
                  "`, expected one of `info`, `warning`, "
                  "`error`");
    }
  }
  // The name picks the buttons: ask gives yes and no, confirm gives OK and cancel, and whatever
  // else is passed gives OK alone.
  request.buttons = command == "dialog:ask"       ? MessageButtons::yes_no
                    : command == "dialog:confirm" ? MessageButtons::ok_cancel
                                                  : MessageButtons::ok;
  return request;
}

Result<int> read_exit_code(const nlohmann::json& args) {
  auto code = CommandArgs("process:exit", args).integer("code");
  if (!code) return std::move(code).take_failure();
  // The value is read in a wider type than int, so the range is tested before the cast. With a
  // 32-bit int, 2147483647 passes and 2147483648 is refused, where a bare cast would make it
  // negative.
  if (code.value() < std::numeric_limits<int>::min() ||
      code.value() > std::numeric_limits<int>::max()) {
    return fail("invalid args `code` for command `process:exit`: invalid value: integer `" +
                std::to_string(code.value()) + "`, expected i32");
  }
  return static_cast<int>(code.value());
}

Result<ScreenPoint> read_screen_point(const nlohmann::json& args) {
  const CommandArgs read("window:monitor_from_point", args);
  // Bounds of int, so the casts at the end lose nothing. Negative values are let through, since a
  // monitor can lie to the left of the origin or above it.
  constexpr std::int64_t kLow = std::numeric_limits<int>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<int>::max();
  auto x = read.integer_between("x", kLow, kHigh);
  if (!x) return std::move(x).take_failure();
  auto y = read.integer_between("y", kLow, kHigh);
  if (!y) return std::move(y).take_failure();
  return ScreenPoint{static_cast<int>(x.value()), static_cast<int>(y.value())};
}

// Each path returns a refusal, so the result is plain text and not a Result. A url that cannot be
// read gives the argument error; one that can is named in the message, whatever it is.
std::string refuse_http_fetch(const nlohmann::json& args) {
  const CommandArgs read("http:fetch", args);
  auto url = read.text("url");
  if (!url) return url.error();
  return "url not allowed on the configured scope: " + url.value();
}

}  // namespace tavrin
