#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "dialog_gate.hpp"
#include "rate_limit.hpp"

namespace tavrin {
namespace {

TEST(DialogGate, OneDialogAtATimeUntilEveryCopyOfItsHoldIsGone) {
  DialogGate gate;
  auto first = gate.try_open();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(gate.is_open());
  EXPECT_FALSE(gate.try_open().has_value()) << "a second dialog while one is open";

  // The hold travels in copies of the dialog's callback; the gate opens when the last one goes.
  std::optional<DialogGate::Hold> copy = *first;
  first.reset();
  EXPECT_FALSE(gate.try_open().has_value());
  copy.reset();
  EXPECT_FALSE(gate.is_open());

  auto next = gate.try_open();
  ASSERT_TRUE(next.has_value());
  auto kept = *next;
  next->release();
  EXPECT_TRUE(gate.is_open()) << "a copy still holds it";
  kept.release();
  EXPECT_FALSE(gate.is_open()) << "released by its answer, before the dialog is torn down";
  kept.release();
  EXPECT_TRUE(gate.try_open().has_value()) << "releasing twice opens no second dialog's gate";
}

TEST(RateLimit, AdmitsAtMostFiveInAnyTenSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  RateLimit limit(5, seconds(10));
  const RateLimit::Clock::time_point start{};
  struct Event {
    RateLimit::Clock::duration at;
    bool admitted;
  };
  const std::vector<Event> events = {
      {seconds(0), true},          {milliseconds(1), true},     {milliseconds(2), true},
      {milliseconds(3), true},     {seconds(1), true},          {seconds(2), false},
      {milliseconds(9999), false},  // refused ones do not count, the first five still do
      {seconds(10), true},          // the first has left the window
      {seconds(10), false},         // the second left at 10.001 s
      {milliseconds(10004), true},  // the second, third and fourth have left
      {milliseconds(10005), true}, {milliseconds(10006), true}, {milliseconds(10007), false},
      {seconds(20), true},
  };
  for (const auto& event : events) {
    SCOPED_TRACE(std::chrono::duration_cast<milliseconds>(event.at).count());
    EXPECT_EQ(limit.admit(start + event.at), event.admitted);
  }
}

}  // namespace
}  // namespace tavrin
