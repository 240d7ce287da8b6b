#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// The arguments of the platform-service calls, read without GTK so that they can be tested
// alone. Malformed arguments give the failure text the page receives; nothing here throws.

struct NotificationRequest {
  std::string title;
  std::string body;
  std::string id;              // empty: none given
  std::string channel_id;      // empty: none
  std::string action_type_id;  // empty: none
};

// "notification:notify": one object {title, body, id, channelId, actionTypeId}, all text; `id`,
// optional, names the notification for "notification:cancel" (and a later one with the same id
// replaces it); `channelId` and `actionTypeId`, optional, name a channel and an action type the
// page set up.
Result<NotificationRequest> read_notification_request(const nlohmann::json& args);

// "notification:cancel": {id}, the text given at notify.
Result<std::string> read_notification_cancel(const nlohmann::json& args);

// One choice of file types in a chooser: a name and the extensions it shows ("*" for all).
struct FileFilterRequest {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogRequest {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilterRequest> filters = {};
};

// "dialog:open": {options: {directory, multiple, title, filters}}; every option may be left out,
// and options that are not an object count as none. The title defaults to "Select Folder" for a
// directory and "Open" otherwise. `filters` is a list of {name, extensions: [text]}; extensions
// are letters, digits, '_', '+', '-' or "*" alone, since each becomes a "*.<extension>" pattern.
Result<OpenDialogRequest> read_open_dialog_request(const nlohmann::json& args);

struct SaveDialogRequest {
  std::string title;
  std::string folder;     // absolute; empty: where the last chooser was
  std::string file_name;  // proposed name; empty: none
  std::vector<FileFilterRequest> filters;
};

// "dialog:save": {options: {title, defaultPath, filters}}, each optional; the title defaults to
// "Save". `defaultPath` ending in '/' or naming an existing directory gives the folder; otherwise
// its last segment is the proposed name, and an absolute path's directory the folder.
Result<SaveDialogRequest> read_save_dialog_request(const nlohmann::json& args);

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, yes_no, ok_cancel };

struct MessageDialogRequest {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
};

// "dialog:message" (one OK button), "dialog:ask" (Yes and No) and "dialog:confirm" (OK and
// Cancel): {message, title, kind}; `message` is text, `title` optional text (the product name
// when left out), `kind` one of "info", "warning", "error" (info when left out).
Result<MessageDialogRequest> read_message_dialog_request(std::string_view command,
                                                         const nlohmann::json& args);

// "process:exit": {code}, an integer that fits an exit status's int (only its low byte reaches
// the parent).
Result<int> read_exit_code(const nlohmann::json& args);

struct KeyringRequest {
  std::string user_id;
  std::string token;  // "keyring:set" only
};

// "window:set_close_question": {question}, a text to ask before the window closes, or null for
// none.
Result<std::optional<std::string>> read_close_question(const nlohmann::json& args);

// "keyring:get" and "keyring:delete": {userId}; "keyring:set": {userId, token}. Both are
// non-empty text; the user id names the account whose session token the keyring item holds.
Result<KeyringRequest> read_keyring_request(std::string_view command, const nlohmann::json& args);

// A point on the screen, logical pixels.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// "window:monitor_from_point": {x, y}, integers that fit an int.
Result<ScreenPoint> read_screen_point(const nlohmann::json& args);

// "http:fetch": {url, ...}. No URL is on the allowed scope, so every fetch is refused; the answer
// is the failure text the page receives (the argument failure when there is no URL text).
std::string refuse_http_fetch(const nlohmann::json& args);

}  // namespace tavrin
