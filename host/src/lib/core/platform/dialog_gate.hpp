#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tavrin {

// The text of a dialog call refused because another dialog is open.
inline constexpr std::string_view kDialogAlreadyOpen = "a dialog is already open";

// One chooser or message box at a time, whoever asks for it (a page call, the page's own
// confirmations, the file input, the program itself): a page that loops on a dialog call would
// otherwise stack windows on the desktop without end. Main thread only; the gate must outlive
// the holds it hands out.
class DialogGate {
 public:
  // While any copy of a hold is alive the gate stays shut; release() opens it early.
  class Hold {
   public:
    void release() { held_.reset(); }

   private:
    friend class DialogGate;
    explicit Hold(std::shared_ptr<void> held) : held_(std::move(held)) {}
    std::shared_ptr<void> held_;
  };

  // A hold on the gate, or nullopt while a dialog is open.
  std::optional<Hold> try_open();
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace tavrin
