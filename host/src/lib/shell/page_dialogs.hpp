#pragma once

#include "dialog_gate.hpp"
#include "gtk_compat.hpp"

namespace tavrin {

// The page's alert(), confirm() and prompt() as the program's own message boxes, titled with the
// product's name rather than the page's address, one at a time with every other dialog: asked
// while another dialog is open, a confirmation answers no and an alert is passed over.
void install_page_dialogs(WebKitWebView* view, GtkWindow* parent, DialogGate& gate);

}  // namespace tavrin
