#pragma once

namespace tavrin {

// Assembles the shell, opens the main window and runs the event loop; returns the exit status.
int run(int argc, char** argv);

}  // namespace tavrin
