#pragma once

#include <string>

#include "result.hpp"

namespace tavrin {

// Asks the desktop's screenshot portal on the session bus for a picture, interactively where the
// desktop offers it (the user picks screen, window or area), and waits for the answer. Answers
// the local file the portal saved it in. Fails with "Screenshots need the desktop portal" when
// there is no bus or no portal on it, "The screenshot was cancelled: nothing uploaded" when the
// user cancelled, and "The desktop portal could not take the screenshot" otherwise.
Result<std::string> take_portal_screenshot();

}  // namespace tavrin
