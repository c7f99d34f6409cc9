// The window size helpers read the current Director's design resolution. A bare Director on
// purpose: the test sets that resolution on it and needs no scene, settings or focus model
// (nor the libraries of the shared scene fixture in this program).
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "shell/WinSize.h"

namespace {

TEST(ShellWinSize, ScaleIsTheVisibleSizeOverTheDesignSize) {
  struct Case {
    float width, height;
    float scaleX, scaleY;
  };
  const Case cases[] = {
      {960, 640, 1.0f, 1.0f}, {1280, 720, 1.3333333f, 1.125f}, {480, 320, 0.5f, 0.5f}};
  engine::Director director;
  for (const Case& c : cases) {
    director.setDesignResolutionSize(c.width, c.height);
    EXPECT_EQ(GetWinSize(), engine::Size(c.width, c.height));
    EXPECT_NEAR(GetWinScale().width, c.scaleX, 1e-4) << c.width << " x " << c.height;
    EXPECT_NEAR(GetWinScale().height, c.scaleY, 1e-4) << c.width << " x " << c.height;
  }
}

}  // namespace
