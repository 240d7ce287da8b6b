#pragma once

namespace tavrin {

struct WindowIcon {
  const unsigned char* rgba;
  int width;
  int height;
};

// The 32 x 32 RGBA window icon compiled into the program.
const WindowIcon& window_icon();

}  // namespace tavrin
