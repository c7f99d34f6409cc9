#include <gtest/gtest.h>

#include "platform/HostPlatform.h"
#include "platform/MyPurchase.h"
#include "tests/support/SceneFixture.h"

namespace {

// The exit asked of the purchase plug-in ends the Director the shared scene fixture runs.
class PlatformEngineExit : public ddztest::SceneTest {};

TEST_F(PlatformEngineExit, ExitEndsTheRunningDirector) {
  SetHostExitHook({});
  ASSERT_FALSE(director->isEnding());
  MyPurchase::sharedPurchase()->exit();
  EXPECT_TRUE(director->isEnding());
}

}  // namespace
