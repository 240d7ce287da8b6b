/*
 * Lets one dialog open at a time by tying a flag to a shared hold.
 */
#include "dialog_gate.hpp"

namespace tavrin {

std::optional<DialogGate::Hold> DialogGate::try_open() {
  if (open_) return std::nullopt;
  open_ = true;
  // The pointer owns no memory: its deleter runs when the last copy goes and only clears the flag.
  return Hold(std::shared_ptr<void>(
      this, [](void* gate) { static_cast<DialogGate*>(gate)->open_ = false; }));
}

}  // namespace tavrin
