#include <gtest/gtest.h>

#include "Director.h"
#include "HostPlatform.h"
#include "MyPurchase.h"

namespace {

TEST(PlatformEngineExit, ExitEndsTheRunningDirector) {
  SetHostExitHook({});
  engine::Director director;
  ASSERT_FALSE(director.isEnding());
  MyPurchase::sharedPurchase()->exit();
  EXPECT_TRUE(director.isEnding());
}

}  // namespace
