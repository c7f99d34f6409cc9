// The bank box on its own: the treasure-box button and tip, the 104-byte request, the
// reply's result codes with their texts and effects, and short replies. The request on
// the wire is checked through the hall (GameHallTest) against the loopback peer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/Bank.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/hall/HallScreenFixture.h"
#include "texts/BuiltinTexts.h"

namespace {

// PumpUntil runs the virtual clock far ahead of the real time the loopback peer takes, so the
// tests that are not about the request timeout set one it never reaches.
constexpr uint32_t kNoTimeout = 1000000;

// 5000 is 0x1388 and becomes 88 13 00 00; -7 becomes F9 FF FF FF. The cast to unsigned keeps the
// sign out of the shifts.
std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

// A fixed field of `width` bytes: the text, then zeros.
std::string Field(const std::string& text, size_t width) {
  // substr cuts text that is too long and resize adds the zeros. Text of the full width gets no
  // terminator, so an expected field that must end in zero has to be passed in shorter.
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

class HallBank : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    tagDeploymentConfig config = GetDeploymentConfig();
    config.dwRequestTimeout = kNoTimeout;
    SetUpScreen(config);
    // The user record is a process-wide global, so values from an earlier test have to be wiped
    // before the code reads them.
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof(g_GlobalUnits.m_GlobalUserData));
    StartScene();
    screen = engine::Layer::create();
    scene->addChild(screen);
  }
  void TearDown() override {
    // Drops this reference before the screen is torn down; as a member it would otherwise live on
    // until the fixture is destroyed.
    screen = nullptr;
    TearDownScreen();
  }
  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }
  static void SetUser(const char* account, const char* password, int32_t gold, int32_t bank) {
    std::strncpy(User().szAccounts, account, sizeof(User().szAccounts));
    std::strncpy(User().szPassword, password, sizeof(User().szPassword));
    User().lGold = gold;
    User().lBankGold = bank;
  }
  static std::string Bytes(const tagBankRequest& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
  }
  // The reply carries the bank amount first, then the gold, then the code: three times 4 bytes, 12
  // in all.
  static std::string ResultBytes(int32_t bank, int32_t gold, int32_t code) {
    return Le32(bank) + Le32(gold) + Le32(code);
  }

  engine::RefPtr<engine::Layer> screen;
};

// Written out rather than computed, so the test does not lean on the digest code it checks. The 32
// hex characters leave one zero byte in a 33-byte field.
constexpr const char* kDigest530217 = "74e51c7347ba655ed4697766186d9b4c";
constexpr const char* kDigestPw123 = "790301370c0db8df234dcd976d24bae3";
constexpr const char* kDigestEmpty = "d41d8cd98f00b204e9800998ecf8427e";

TEST_F(HallBank, RequestLaysOutAccountDigestsAndAmount) {
  // Account and digests add up to 32 + 33 + 33 = 98, and two zero bytes bring the amount to offset
  // 100, a multiple of 4; with its 4 bytes the request is 104. The login digest comes before the
  // bank digest.
  struct Case {
    const char* name;
    std::string account, password, bankPassword;
    int32_t bank;
    std::string expected;
  } cases[] = {
      {"device account", "VM123456789012345", "pw-123", "530217", 5000,
       Field("VM123456789012345", 32) + Field(kDigestPw123, 33) + Field(kDigest530217, 33) +
           std::string(2, '\0') + Le32(5000)},
      {"negative bank sent unchanged", "a", "pw-123", "530217", -7,
       Field("a", 32) + Field(kDigestPw123, 33) + Field(kDigest530217, 33) + std::string(2, '\0') +
           Le32(-7)},
      {"empty passwords are digested too", "b", "", "", 1,
       Field("b", 32) + Field(kDigestEmpty, 33) + Field(kDigestEmpty, 33) + std::string(2, '\0') +
           Le32(1)},
      // 32 characters fill the account field without a terminator: 31 travel.
      {"long account keeps what fits", std::string(32, 'x'), "pw-123", "530217", 2,
       Field(std::string(31, 'x'), 32) + Field(kDigestPw123, 33) + Field(kDigest530217, 33) +
           std::string(2, '\0') + Le32(2)},
  };
  for (const Case& c : cases) {
    tagGlobalUserData user;
    std::memset(&user, 0, sizeof(user));
    // memcpy lets the 32-character account fill the field without a zero; the cleared record
    // terminates the shorter ones.
    std::memcpy(user.szAccounts, c.account.data(),
                std::min(c.account.size(), sizeof(user.szAccounts)));
    std::memcpy(user.szPassword, c.password.data(), c.password.size());
    user.lBankGold = c.bank;
    tagBankRequest request;
    std::memset(&request, 0xAB, sizeof(request));  // every byte must be written
    CBankBox::BuildRequest(user, c.bankPassword, request);
    // Checks the table and not the code: a wrong width in an expected value stops here.
    ASSERT_EQ(c.expected.size(), 104u) << c.name;
    EXPECT_EQ(Bytes(request), c.expected) << c.name;
  }
}

TEST_F(HallBank, ButtonAndTipFollowTheBank) {
  struct Case {
    // A bank of -3 still switches both on: the condition is unequal to zero, not greater than
    // zero.
    int32_t bank;
    bool on;
  } cases[] = {{0, false}, {5000, true}, {-3, true}};
  for (const Case& c : cases) {
    User().lBankGold = c.bank;
    auto button = CBankBox::CreateButton(nullptr);
    auto tip = CBankBox::CreateTip();
    EXPECT_EQ(button->isEnabled(), c.on) << c.bank;
    EXPECT_EQ(tip->isVisible(), c.on) << c.bank;
    EXPECT_EQ(tip->getTag(), 1213);
    EXPECT_EQ(button->getPosition(), engine::Vec2(0.92f * 960, 0.08f * 640));
    EXPECT_EQ(tip->getPosition(), engine::Vec2(0.83f * 960, 0.20f * 640));
    EXPECT_EQ(tip->pictureName(), "gamebighall/Item_Box_Tips.png");
  }
}

TEST_F(HallBank, TakeDisablesTheButtonAndUsesTheBankPasswordSetting) {
  tagDeploymentConfig config = GetDeploymentConfig();
  // Login and bank passwords differ here, so digests put in each other's fields would be noticed.
  config.szBankPassword = "pw-123";
  SetDeploymentConfig(config);
  SetUser("VM42", "", 200, 5000);
  auto button = CBankBox::CreateButton(nullptr);
  auto tip = CBankBox::CreateTip();
  tagBankRequest request;
  ASSERT_TRUE(CBankBox::PrepareTake(button, tip, request));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(tip->isVisible());
  EXPECT_EQ(std::string(request.szBankPassword), kDigestPw123);
  EXPECT_EQ(std::string(request.szPassword), kDigestEmpty);
  EXPECT_EQ(request.lAmount, 5000);
  // The take itself moves nothing: only the reply does.
  EXPECT_EQ(User().lGold, 200);
  EXPECT_EQ(User().lBankGold, 5000);
}

TEST_F(HallBank, EmptyBankTakesNothing) {
  SetUser("VM42", "pw", 200, 0);
  auto button = CBankBox::CreateButton(nullptr);
  button->setEnabled(true);  // a touch that still reaches the handler
  auto tip = CBankBox::CreateTip();
  // CreateTip hides the tip for an empty bank, so it is shown by hand; otherwise a PrepareTake
  // that hid it could not be told from one that left it alone.
  tip->setVisible(true);
  tagBankRequest request;
  std::memset(&request, 0x5A, sizeof(request));
  EXPECT_FALSE(CBankBox::PrepareTake(button, tip, request));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(static_cast<unsigned char>(request.szAccounts[0]), 0x5A);  // untouched
}

TEST_F(HallBank, ResultCodesShowTheirTextsAndOnlySuccessMovesCoins) {
  struct Case {
    int32_t code;
    const char* text;  // nullptr: no box
  } cases[] = {{0, "领取成功"},     {1, "银行密码错误"}, {2, "房间内不能操作银行"},
               {3, "登陆密码错误"}, {4, "登陆密码错误"}, {5, "钱不够"},
               {6, nullptr},        {-1, nullptr}};
  for (const Case& c : cases) {
    // Reset in each pass, because the pass with code 0 changes both amounts.
    SetUser("VM42", "pw", 200, 5000);
    // The reply's values, not the client's sum, are taken on success.
    const std::string reply = ResultBytes(0, 5300, c.code);
    tagBankResult result;
    // True means that the reply was long enough to read; a refusal by the server is still a
    // readable reply.
    ASSERT_TRUE(CBankBox::ReadResult(reply.data(), static_cast<uint16_t>(reply.size()), result))
        << c.code;
    EXPECT_EQ(result.lResultCode, c.code);
    EXPECT_EQ(User().lGold, c.code == 0 ? 5300 : 200) << c.code;
    EXPECT_EQ(User().lBankGold, c.code == 0 ? 0 : 5000) << c.code;
    MyMessageBox* box = CBankBox::ShowResult(screen, c.code);
    if (c.text == nullptr) {
      EXPECT_EQ(box, nullptr) << c.code;
      EXPECT_EQ(CBankBox::ResultText(c.code), nullptr);
      EXPECT_EQ(screen->getChildByTag(10), nullptr) << c.code;
      continue;
    }
    ASSERT_NE(box, nullptr) << c.code;
    EXPECT_EQ(box->GetText(), c.text) << c.code;
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
    EXPECT_EQ(box->getParent(), screen.get());
    EXPECT_EQ(box->getZOrder(), 100);
    EXPECT_EQ(box->getTag(), 10);
    // Removed so that the lookup of tag 10 in the passes without a text does not find the box left
    // by code 5.
    box->removeFromParent();
  }
}

TEST_F(HallBank, ShortReplyChangesNothingLongerReplyReadsItsHead) {
  SetUser("VM42", "pw", 200, 5000);
  const std::string full = ResultBytes(0, 5200, 0);
  // Marker values that show whether a refused reply wrote anything into result.
  tagBankResult result{111, 222, 333};
  // One byte less than the 12 needed; the next call has the right length but no data.
  EXPECT_FALSE(CBankBox::ReadResult(full.data(), 11, result));
  EXPECT_FALSE(CBankBox::ReadResult(nullptr, 12, result));
  EXPECT_EQ(result.lBankGold, 111);
  EXPECT_EQ(result.lResultCode, 333);
  EXPECT_EQ(User().lGold, 200);
  EXPECT_EQ(User().lBankGold, 5000);
  // Now 16 bytes: the first 12 are read and the tail is ignored.
  const std::string longer = full + "tail";
  ASSERT_TRUE(CBankBox::ReadResult(longer.data(), static_cast<uint16_t>(longer.size()), result));
  EXPECT_EQ(User().lGold, 5200);
  EXPECT_EQ(User().lBankGold, 0);
}

TEST_F(HallBank, EmptyBankMessageIsAOneButtonBoxAtTag10) {
  // The box takes the same tag and order as those of ShowResult, so a lookup of tag 10 finds
  // either kind.
  MyMessageBox* box = CBankBox::ShowMessage(screen, txt::BANK_EMPTY);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText(), "你的银行中没有金币。");
  EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
  EXPECT_EQ(screen->getChildByTag(10), box);
  EXPECT_EQ(box->getZOrder(), 100);
}

}  // namespace
