/*
 * Tests the player's level, title and coupon figures, the official ids taken from the deployment
 * settings, and the choice of network line by comparing resolved addresses. The deployment
 * settings are shared by the whole process, and CGlobalUnits picks up the ids when it is
 * constructed or when ReloadPlazaType is called. Tests that need particular settings therefore
 * store them first, then build or reload the object, and hold a guard that puts the old settings
 * back.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

namespace {

// Works on a copy, because the conversion replaces the string's contents and the stored text is
// constant.
std::string Utf8(const char* gb) {
  std::string s = gb;
  EXPECT_EQ(GBKToUTF8(s, "gb18030", "utf-8"), 0);
  return s;
}

// Restores the process-wide settings after a test that changes them.
class SettingsGuard {
 public:
  // Keeps a copy by value, so later changes to the settings do not reach it. The destructor
  // restores it even when a failed ASSERT leaves the test early.
  SettingsGuard() : saved_(GetDeploymentConfig()) {}
  ~SettingsGuard() { SetDeploymentConfig(saved_); }

 private:
  tagDeploymentConfig saved_;
};

TEST(ShellGlobalUnits, LevelBandsAreClosed) {
  struct Case {
    uint32_t experience;
    int level;
  };
  // Both ends of a band belong to it: 30 is still level 1 and 31 is already level 2. Past 3888395,
  // the end of level 30, the level is 0 and not 30.
  const Case cases[] = {{0, 1},        {30, 1},      {31, 2},         {85, 2},      {86, 3},
                        {16040, 10},   {16041, 11},  {512175, 20},    {512176, 21}, {3395331, 30},
                        {3888395, 30}, {3888396, 0}, {0xFFFFFFFFu, 0}};
  tagGlobalUserData user{};
  for (const Case& c : cases) {
    user.dwExperience = c.experience;
    EXPECT_EQ(user.GetLevel(), c.level) << "experience " << c.experience;
  }
}

TEST(ShellGlobalUnits, TitleOfTheHighestThresholdReached) {
  struct Case {
    long score;
    const char* title;  // UTF-8
  };
  // A title holds from its threshold up to one below the next: 999 still gives the earlier title
  // and 1000 the new one. Negative scores get the same title as 0, and the last title has no upper
  // end.
  const Case cases[] = {
      {-5, "赤贫"},          {0, "赤贫"},         {99, "赤贫"},           {100, "短工"},
      {999, "贫农"},         {1000, "下农"},      {49999, "地主"},        {50000, "大地主"},
      {3999999, "大银行家"}, {4000000, "大富翁"}, {2000000000L, "大富翁"}};
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(GetDefaultLevelTitle(c.score)), c.title) << "score " << c.score;
  // The same stored text every time.
  EXPECT_EQ(GetDefaultLevelTitle(100), GetDefaultLevelTitle(299));
}

TEST(ShellGlobalUnits, ConstructionZeroesStateAndTakesTheOfficialIds) {
  SettingsGuard guard;
  tagDeploymentConfig config;
  config.dwOfficialIds = {7, 8, 9, 10, 11};
  SetDeploymentConfig(config);
  auto units = std::make_unique<CGlobalUnits>();
  EXPECT_EQ(units->m_wNetworkType, 3);
  EXPECT_EQ(units->m_nPlazaCount, 5);
  EXPECT_EQ(units->m_dwPlazaUserID[0], 7u);
  EXPECT_EQ(units->m_dwPlazaUserID[4], 11u);
  EXPECT_EQ(units->m_dwPlazaUserID[5], 0u);
  EXPECT_EQ(units->m_GlobalUserData.dwUserID, 0u);
  EXPECT_EQ(units->m_szSiteText[0], '\0');
  EXPECT_EQ(units->m_LuckHandInfo[179], 0);

  // The defaults: the four official ids of the deployment.
  SetDeploymentConfig(tagDeploymentConfig{});
  // The list shrinks from five ids to four, so the reload must also clear slot 4, which held 11
  // until now.
  units->ReloadPlazaType();
  ASSERT_EQ(units->m_nPlazaCount, 4);
  EXPECT_EQ(units->m_dwPlazaUserID[0], 10000u);
  EXPECT_EQ(units->m_dwPlazaUserID[3], 10003u);
  EXPECT_EQ(units->m_dwPlazaUserID[4], 0u);
}

TEST(ShellGlobalUnits, CouponSum) {
  CGlobalUnits units;
  EXPECT_EQ(units.GetUseerCoupon(), 0);
  units.m_GlobalUserData.lCoupon[0] = 10;
  units.m_GlobalUserData.lCoupon[1] = 20;
  units.m_GlobalUserData.lCoupon[2] = 30;
  EXPECT_EQ(units.GetUseerCoupon(), 60);
  // The sum is signed and not cut off at zero: 10 - 50 + 30 = -10.
  units.m_GlobalUserData.lCoupon[1] = -50;
  EXPECT_EQ(units.GetUseerCoupon(), -10);
}

TEST(ShellGlobalUnits, TranslateAddr) {
  // Dotted addresses never reach the resolver.
  const unsigned before = TranslateAddrResolverCalls();
  EXPECT_EQ(TranslateAddr("127.0.0.1"), htonl(0x7F000001));
  EXPECT_EQ(TranslateAddr("10.1.2.3"), htonl(0x0A010203));
  // This address has the same value as a failed lookup. The unchanged resolver count below is what
  // shows that it was parsed and not looked up.
  EXPECT_EQ(TranslateAddr("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(TranslateAddrResolverCalls(), before);

  // Names go through the resolver.
  EXPECT_EQ(TranslateAddr("localhost"), htonl(0x7F000001));
  // Names under .invalid are reserved and never resolve, so this takes the failure path, whose
  // result is all ones.
  EXPECT_EQ(TranslateAddr("no-such-host.invalid"), 0xFFFFFFFFu);
  EXPECT_EQ(TranslateAddr(""), 0xFFFFFFFFu);
  EXPECT_EQ(TranslateAddr(nullptr), 0xFFFFFFFFu);
  // Only the two real names must have reached the resolver; the lower bound leaves open whether
  // the empty and null names are counted.
  EXPECT_GE(TranslateAddrResolverCalls(), before + 2);
}

TEST(ShellGlobalUnits, NetworkLineFromTheWorkerThread) {
  SettingsGuard guard;
  struct Case {
    const char* line1;
    const char* line2;
    const char* probe;
    uint16_t line;
    uint32_t probeAddr;  // host order
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.2", "localhost", 1, 0x7F000001},  // the default settings' shape
      {"127.0.0.2", "localhost", "localhost", 2, 0x7F000001},
      {"127.0.0.2", "127.0.0.3", "localhost", 3, 0x7F000001},
      // Every lookup fails: all-ones equals all-ones, so line 1.
      {"a.invalid", "b.invalid", "c.invalid", 1, 0xFFFFFFFF},
      // Only the probe fails: it matches neither line.
      {"127.0.0.1", "127.0.0.2", "c.invalid", 3, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    tagDeploymentConfig config;
    config.szLogonHost1 = c.line1;
    config.szLogonHost2 = c.line2;
    config.szProbeHost = c.probe;
    SetDeploymentConfig(config);
    CGlobalUnits units;
    ASSERT_EQ(units.m_wNetworkType, 3);
    uint32_t probe = 0;
    // The lambda writes the local probe by reference; it may be read only after the join.
    std::thread worker([&] { probe = units.AutoNetworkType(); });
    worker.join();
    EXPECT_EQ(units.m_wNetworkType.load(), c.line) << c.line1 << " " << c.line2 << " " << c.probe;
    EXPECT_EQ(probe, htonl(c.probeAddr)) << c.probe;
  }
}

}  // namespace
