#include <gtest/gtest.h>

#include "engine/Director.h"
#include "platform/HostPlatform.h"
#include "platform/MyPurchase.h"

namespace {

TEST(PlatformEngineExit, ExitEndsTheRunningDirector) {
  SetHostExitHook({});
  engine::Director director;
  ASSERT_FALSE(director.isEnding());
  MyPurchase::sharedPurchase()->exit();
  EXPECT_TRUE(director.isEnding());
}

}  // namespace
