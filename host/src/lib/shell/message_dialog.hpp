#pragma once

#include <functional>
#include <string>

#include "gtk_compat.hpp"
#include "platform_requests.hpp"

namespace tavrin {

// Shows a modal message box over `parent`; `reply` gets the bridge reply once it is answered:
// null for a message, true or false for a question or confirmation (closing the box is false).
void show_message_for_page(GtkWindow* parent, const MessageDialogRequest& request,
                           std::function<void(std::string)> reply);

// Asks `question` over `parent` with Yes and No (No is the default, and closing the box is No);
// `answered` gets true for Yes.
void ask_before_closing(GtkWindow* parent, const std::string& question,
                        std::function<void(bool)> answered);

}  // namespace tavrin
