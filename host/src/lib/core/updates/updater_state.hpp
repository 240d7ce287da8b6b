#pragma once

#include <filesystem>
#include <optional>

#include "update_offer.hpp"

namespace tavrin {

// What the updater learned so far; main thread only.
struct UpdaterState {
  std::optional<UpdateOffer> offer;                 // from the last check that found one
  std::optional<std::filesystem::path> downloaded;  // that offer's package, verified
  bool busy = false;                                // one update operation at a time
};

}  // namespace tavrin
