#pragma once

// The permission list: the platform-service operations that pages of our own scheme, in the main
// window, may call. Pages of any other origin, and any other window, may call none.
#include <array>
#include <string_view>

namespace tavrin::config {

inline constexpr std::string_view kPermittedWindow = "main";

inline constexpr std::array<std::string_view, 13> kPermittedCalls{
    "dialog:open",   "dialog:save",  "dialog:message",      "dialog:ask",   "dialog:confirm",
    "app:name",      "app:version",  "app:identifier",      "path:resolve", "path:join",
    "path:basename", "window:title", "notification:notify",
};

}  // namespace tavrin::config
