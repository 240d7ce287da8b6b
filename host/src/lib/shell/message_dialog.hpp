#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gtk_compat.hpp"
#include "platform_requests.hpp"

namespace tavrin {

// How a message box was closed: accepted (Yes or OK) or not, and the text of its field.
struct MessageBoxAnswer {
  bool accepted = false;
  std::string text;
};
using MessageBoxDone = std::function<void(const MessageBoxAnswer&)>;

// Shows a modal message box over `parent`; with `field`, a text field that starts with that text.
// Closing the box answers not accepted.
void show_message_box(GtkWindow* parent, const MessageDialogRequest& request,
                      const std::optional<std::string>& field, MessageBoxDone done);

// Shows a modal message box over `parent`; `reply` gets the bridge reply once it is answered:
// null for a message, true or false for a question or confirmation (closing the box is false).
void show_message_for_page(GtkWindow* parent, const MessageDialogRequest& request,
                           std::function<void(std::string)> reply);

// Asks `question` over `parent` with Yes and No, titled with the product's name; `answered` gets
// true for Yes (closing the box is No).
void ask_before_closing(GtkWindow* parent, const std::string& question,
                        std::function<void(bool)> answered);

}  // namespace tavrin
