#include <gtest/gtest.h>

#include <stdexcept>

#include "poisonable_mutex.hpp"

namespace tavrin {
namespace {

TEST(PoisonableMutex, OnlyAnExceptionLeavingTheGuardBreaksIt) {
  PoisonableMutex mutex;
  { PoisonGuard guard(mutex); }
  EXPECT_FALSE(mutex.broken());

  // An exception thrown and caught while the guard is held does not count.
  {
    PoisonGuard guard(mutex);
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(mutex.broken());

  // A guard taken while another exception is already unwinding (in a destructor) and released
  // normally does not count either.
  struct TakesLockWhileUnwinding {
    PoisonableMutex& m;
    ~TakesLockWhileUnwinding() { PoisonGuard guard(m); }
  };
  try {
    TakesLockWhileUnwinding taker{mutex};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.broken());

  try {
    PoisonGuard guard(mutex);
    throw std::runtime_error("escapes");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.broken());

  // Still lockable, still broken.
  PoisonGuard later(mutex);
  EXPECT_TRUE(later.broken());
}

}  // namespace
}  // namespace tavrin
