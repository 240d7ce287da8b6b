#pragma once

#include <string_view>

namespace tavrin {

// Platform services are called as "<service>:<operation>"; the program's own commands have no ':'.
bool is_platform_service_call(std::string_view command);

// The compiled-in permission list: what a page of our scheme in `window_label` may call.
bool platform_call_permitted(std::string_view window_label, std::string_view command);

}  // namespace tavrin
