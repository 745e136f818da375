#include "console/base/current_state.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

struct Layer {
  explicit Layer(int id) : Id(id) {}
  int Id;
};
using LayerState = CurrentState<Layer>;

TEST(CurrentStateTest, TheOneMadeLastAndStillAliveIsCurrent) {
  EXPECT_EQ(LayerState::Current(), nullptr);
  std::optional<LayerState> first(std::in_place, 1);
  ASSERT_NE(LayerState::Current(), nullptr);
  EXPECT_EQ(LayerState::Current()->Id, 1);
  {
    LayerState second(2);
    EXPECT_EQ(LayerState::Current(), &*second);
  }
  // Made within the first's life: once it goes, the first is current again.
  EXPECT_EQ(LayerState::Current(), &**first);
  first.reset();
  EXPECT_EQ(LayerState::Current(), nullptr);
}

}  // namespace
