#include "platform_requests.hpp"

#include <limits>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "command_args.hpp"

namespace tavrin {

Result<NotificationRequest> read_notification_request(const nlohmann::json& args) {
  const CommandArgs read("notification:notify", args);
  auto title = read.text("title");
  if (!title) return std::move(title).take_failure();
  auto body = read.text("body");
  if (!body) return std::move(body).take_failure();
  return NotificationRequest{std::move(title).value(), std::move(body).value()};
}

// The token is read only for "keyring:set"; for other commands it stays empty and any token in the
// arguments is ignored.
Result<KeyringRequest> read_keyring_request(std::string_view command, const nlohmann::json& args) {
  const CommandArgs read(command, args);
  const auto non_empty_text = [&](std::string_view key) -> Result<std::string> {
    auto value = read.text(key);
    // Only text that was read and is empty is replaced by this failure; a missing or mistyped
    // value keeps the failure that CommandArgs produced.
    if (value && value.value().empty()) {
      return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                  "`: empty text");
    }
    return value;
  };
  auto user_id = non_empty_text("userId");
  if (!user_id) return std::move(user_id).take_failure();
  KeyringRequest request{std::move(user_id).value(), {}};
  if (command == "keyring:set") {
    auto token = non_empty_text("token");
    if (!token) return std::move(token).take_failure();
    request.token = std::move(token).value();
  }
  return request;
}

Result<OpenDialogRequest> read_open_dialog_request(const nlohmann::json& args) {
  static const nlohmann::json kNoOptions = nlohmann::json::object();
  const nlohmann::json* options = &kNoOptions;
  if (args.is_object()) {
    if (const auto it = args.find("options"); it != args.end() && it->is_object()) {
      options = &*it;
    }
  }
  const CommandArgs read("dialog:open", *options);
  OpenDialogRequest request;
  auto directory = read.optional_flag("directory", false);
  if (!directory) return std::move(directory).take_failure();
  request.directory = directory.value();
  auto multiple = read.optional_flag("multiple", false);
  if (!multiple) return std::move(multiple).take_failure();
  request.multiple = multiple.value();
  if (const auto it = options->find("title"); it != options->end() && it->is_string()) {
    request.title = it->get<std::string>();
  }
  if (request.title.empty()) request.title = request.directory ? "Select Folder" : "Open";
  return request;
}

// The command serves twice: it appears in the failure texts and it selects the buttons at the end.
Result<MessageDialogRequest> read_message_dialog_request(std::string_view command,
                                                         const nlohmann::json& args) {
  const CommandArgs read(command, args);
  MessageDialogRequest request;
  auto message = read.text("message");
  if (!message) return std::move(message).take_failure();
  request.message = std::move(message).value();
  request.title = config::kProductName;
  // The product name set above stays for a missing or null title. A given empty title replaces it
  // and is kept as empty.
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
      return fail("invalid args `kind` for command `" + std::string(command) +
                  "`: unknown variant `" + kind.value() +
                  "`, expected one of `info`, `warning`, "
                  "`error`");
    }
  }
  // A command other than ask or confirm falls through to the single OK button.
  request.buttons = command == "dialog:ask"       ? MessageButtons::yes_no
                    : command == "dialog:confirm" ? MessageButtons::ok_cancel
                                                  : MessageButtons::ok;
  return request;
}

Result<int> read_exit_code(const nlohmann::json& args) {
  auto code = CommandArgs("process:exit", args).integer("code");
  if (!code) return std::move(code).take_failure();
  // The range is checked before the cast, which would otherwise change the value silently. With a
  // 32-bit int, 2147483647 passes and 2147483648 is refused.
  if (code.value() < std::numeric_limits<int>::min() ||
      code.value() > std::numeric_limits<int>::max()) {
    return fail("invalid args `code` for command `process:exit`: invalid value: integer `" +
                std::to_string(code.value()) + "`, expected i32");
  }
  return static_cast<int>(code.value());
}

// Returns plain text and not a Result because both paths are failures; the caller has no success
// case to handle.
std::string refuse_http_fetch(const nlohmann::json& args) {
  const CommandArgs read("http:fetch", args);
  auto url = read.text("url");
  if (!url) return url.error();
  return "url not allowed on the configured scope: " + url.value();
}

}  // namespace tavrin
