// The player card and its head-picture chooser: the fields it shows, the honour rank, the
// card query and its reply against the loopback peer, the head change request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/IdCard.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "tests/services/ServicesFixture.h"

namespace {

using servicetest::Le16;
using servicetest::Le32;

// Checks the player card, its head chooser and the messages both exchange with the server. OwnInfo
// fills a card, Open puts it on the scene and runs a frame, and the tests read labels and pictures
// back by tag. Where a message is due, the link is pointed at a scripted loopback peer before the
// card opens, because a card with the query flag sends on entry. The chosen head is kept twice,
// counted from 0 in the card's wHeadIndex and from 1 in the global dwHeadIndex, and both must
// change together. The last tests run the query through the socket facade when it is built in.
constexpr uint32_t kUserId = 0x01020304;

class ServicesIdCard : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The four bytes of the id differ, so a wrong byte order in a request would not match the
    // peer's script.
    g_GlobalUnits.m_GlobalUserData.dwUserID = kUserId;
    g_GlobalUnits.m_GlobalUserData.dwHeadIndex = 2;
  }
  // An own card as the hall fills it: head 2, "玩家一", 5000 coins, won and lost unknown.
  static Person_CIdCard_Info OwnInfo() {
    Person_CIdCard_Info info;
    // The zeros also end the nickname, which is copied below without a terminator.
    std::memset(&info, 0, sizeof(info));
    // Counted from 0, so 1 is picture 2, the same head as dwHeadIndex 2 in SetUp.
    info.wHeadIndex = 1;
    std::string name = "\xCD\xE6\xBC\xD2\xD2\xBB";  // 玩家一 in GB18030
    std::memcpy(info.szNickName, name.data(), name.size());
    info.lGold = 5000;
    // Minus one means unknown. The card turns it into 0 when it enters the scene, but shows an
    // empty text when it comes from the server.
    info.lWinCount = -1;
    info.lLoseCount = -1;
    info.cbIsSelf = 1;
    info.lHonor[0] = 3;
    // Holds a rank and not the points: 2500 lies between 2000 and 5000 and gives 2.
    info.lHonor[3] = GetHonorRank(2500);
    return info;
  }
  // The returned pointer is borrowed: after the return the scene keeps the card alive. A test that
  // still looks at the card after it was removed must hold its own reference.
  CIdCard* Open(const Person_CIdCard_Info& info, bool query = false) {
    engine::RefPtr<CIdCard> card = CIdCard::create();
    // Info and query flag must be set before addChild, since the card acts on them when it enters
    // the scene.
    card->SetInfo(info);
    card->SetQueryFlag(query);
    scene->addChild(card, 111);
    director->advance(1.0 / 60);
    return card.get();
  }
  // A label that is not there gives a text of its own, so it can't pass for an empty one.
  static std::string Text(CIdCard* card, int tag) {
    engine::Label* l = card->GetLabel(tag);
    return l ? l->getString() : "(missing)";
  }
  static std::string Picture(engine::Node* n) {
    auto* s = dynamic_cast<engine::Sprite*>(n);
    return s ? s->pictureName() : "(none)";
  }
  // The head picture is a child of the head button, not of the card.
  static std::string PersonOf(CIdCard* card) {
    return Picture(card->GetHeadButton()->getChildByTag(CIdCard::kTagPerson));
  }
  // Level titles come in GB18030 while labels hold UTF-8, so an expected title is converted first.
  static std::string Utf8(const char* gb) {
    std::string s = gb;
    GBKToUTF8(s, "gb18030", "utf-8");
    return s;
  }
};

TEST_F(ServicesIdCard, HonorRankThresholds) {
  struct Case {
    uint32_t value;
    int rank;
  };
  // Most ranks are tried at their lower bound, some also just below the next: 1999 is still 1 and
  // 2000 is 2. The value is unsigned, so 0xFFFFFFFF is the highest rank and not a negative number.
  const Case cases[] = {{0, 0},           {1, 1},          {1999, 1},   {2000, 2},   {4999, 2},
                        {5000, 3},        {10000, 4},      {20000, 5},  {50000, 6},  {100000, 7},
                        {200000, 8},      {499999, 8},     {500000, 9}, {999999, 9}, {1000000, 10},
                        {0x7FFFFFFF, 10}, {0xFFFFFFFF, 10}};
  for (const Case& c : cases) EXPECT_EQ(GetHonorRank(c.value), c.rank) << c.value;
}

TEST_F(ServicesIdCard, CountsAndWinRate) {
  struct Case {
    int32_t won, lost;
    const char* wonText;
    const char* rate;
  };
  // The rate is won / (won + lost): 3 and 1 give 75.00%. It is empty when no game was played,
  // which would divide by zero, or when either count is unknown, though a known count still shows.
  // The last row adds up to 4294967294, more than 32 signed bits hold, and must still give 50.00%.
  const Case cases[] = {
      {3, 1, "3", "75.00%"}, {0, 0, "0", ""},
      {1, 2, "1", "33.33%"}, {0, 7, "0", "0.00%"},
      {-1, -1, "", ""},      {-1, 5, "", ""},
      {5, -1, "5", ""},      {2147483647, 2147483647, "2147483647", "50.00%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.won) + "/" + std::to_string(c.lost));
    EXPECT_EQ(CIdCard::CountText(c.won), c.wonText);
    EXPECT_EQ(CIdCard::RateText(c.won, c.lost), c.rate);
  }
}

TEST_F(ServicesIdCard, OwnCardFields) {
  Person_CIdCard_Info info = OwnInfo();
  info.lScore = 1234;
  info.lHonor[1] = -5;                        // negative honours read as none
  engine::RefPtr<CIdCard> card = Open(info);  // held: the close button lets it go
  engine::Sprite* bg = card->GetBackground();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->pictureName(), "IdCard/grzxb.png");
  EXPECT_EQ(bg->getPosition(), engine::Vec2(480, 320));
  const float W = bg->getContentSize().width, H = bg->getContentSize().height;

  // Head button enabled, person picture of wHeadIndex + 1, the change hint.
  EXPECT_TRUE(card->GetHeadButton()->isEnabled());
  EXPECT_EQ(card->GetHeadButton()->getPosition(), engine::Vec2(0.22f * W, 0.5f * H));
  EXPECT_EQ(PersonOf(card), "IdCard/person_2.png");
  ASSERT_NE(card->GetLabel(CIdCard::kTagHint), nullptr);
  EXPECT_EQ(Text(card, CIdCard::kTagHint), "点击可改变头像");
  EXPECT_EQ(card->GetLabel(CIdCard::kTagHint)->getFontSize(), 15);

  // Name converted, 21 points in 200 wide; figures; unknown won / lost read 0 on entry.
  EXPECT_EQ(Text(card, CIdCard::kTagName), "玩家一");
  EXPECT_EQ(card->GetLabel(CIdCard::kTagName)->getFontSize(), 21);
  EXPECT_EQ(card->GetLabel(CIdCard::kTagName)->getWrapWidth(), 200);
  EXPECT_EQ(Text(card, CIdCard::kTagTitle), Utf8(GetDefaultLevelTitle(1234)));
  EXPECT_EQ(Text(card, CIdCard::kTagScore), "1234");
  EXPECT_EQ(Text(card, CIdCard::kTagGold), "5000");
  EXPECT_EQ(Text(card, CIdCard::kTagWon), "0");
  EXPECT_EQ(Text(card, CIdCard::kTagLost), "0");
  // Both counts are 0 by now, so there is no rate at all; 0.00% would mean games were played and
  // lost.
  EXPECT_EQ(Text(card, CIdCard::kTagRate), "");
  EXPECT_EQ(card->GetInfo().lHonor[1], 0);

  // Medals: honoured ones in colour, in a row 1.3 medal widths apart at 0.1 H.
  const char* medals[] = {"IdCard/honor_2_1.png", "IdCard/honor_1_2.png", "IdCard/honor_1_3.png",
                          "IdCard/honor_2_4.png"};
  // In the file names the first number is 2 for a medal in colour and 1 for one without honour.
  // Medals 1 and 4 have honours 3 and 2; medal 2 was negative and medal 3 is 0. The step is 1.3 *
  // 48 = 62.4, so medal 3 stands 124.8 to the right of medal 1.
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    engine::Node* medal = card->GetElement(CIdCard::kTagMedal + i);
    EXPECT_EQ(Picture(medal), medals[i - 1]);
    EXPECT_NEAR(medal->getPositionX(), 0.47f * W + (i - 1) * 1.3f * 48, 0.01);
    EXPECT_NEAR(medal->getPositionY(), 0.1f * H, 0.01);
    EXPECT_FALSE(card->GetElement(CIdCard::kTagExplain + i)->isVisible());
  }
  // The close button is tag 99 of the card's menu and removes the card.
  EXPECT_EQ(card->GetCloseButton()->getTag(), CIdCard::kTagClose);
  Tap(card->GetCloseButton());
  EXPECT_EQ(card->getParent(), nullptr);
}

TEST_F(ServicesIdCard, AnotherSeatsCardCannotChangeTheHeadAndSendsNothing) {
  netpeer::ScriptedPeer peer;
  // Nothing is scripted, since no message is due; the checks at the end want an unconnected link
  // and an empty Received.
  UsePeer(peer);
  Person_CIdCard_Info info = OwnInfo();
  info.cbIsSelf = 0;
  info.wHeadIndex = 9;  // above 4: taken as 0
  info.lWinCount = 10;
  info.lLoseCount = 30;
  CIdCard* card = Open(info);
  EXPECT_FALSE(card->GetHeadButton()->isEnabled());
  EXPECT_EQ(card->GetLabel(CIdCard::kTagHint), nullptr);
  EXPECT_EQ(PersonOf(card), "IdCard/person_1.png");
  // 10 won of 40 games.
  EXPECT_EQ(Text(card, CIdCard::kTagRate), "25.00%");
  Tap(card->GetHeadButton());
  EXPECT_EQ(card->getChildByTag(CIdCard::kChooserZ), nullptr);
  // Half a virtual second gives a late request the time to show up.
  director->advance(0.5);
  EXPECT_FALSE(link->IsConnected());
  EXPECT_TRUE(peer.Received().empty());
}

TEST_F(ServicesIdCard, MedalExplanationWhileHeld) {
  CIdCard* card = Open(OwnInfo());
  struct Case {
    int medal;
    const char* picture;
    const char* value;
  };
  // Medal n shows honour n - 1 of OwnInfo: 3 for the first, 0 with the colourless picture for the
  // second and rank 2 for the fourth.
  for (const Case& c :
       {Case{1, "IdCard/explain_2_1.png", "3"}, Case{2, "IdCard/explain_1_2.png", "0"},
        Case{4, "IdCard/explain_2_4.png", "2"}}) {
    SCOPED_TRACE(c.medal);
    engine::Node* medal = card->GetElement(CIdCard::kTagMedal + c.medal);
    auto* explain = dynamic_cast<engine::Sprite*>(card->GetElement(CIdCard::kTagExplain + c.medal));
    // Touch down and touch up are injected apart, because the explanation is there only between
    // them.
    director->injectTouchBegan(CentreOf(medal));
    EXPECT_TRUE(explain->isVisible());
    EXPECT_EQ(explain->pictureName(), c.picture);
    EXPECT_EQ(dynamic_cast<engine::Label*>(explain->getChildByTag(1))->getString(), c.value);
    EXPECT_GT(explain->getPositionY(), medal->getPositionY());
    director->injectTouchEnded(CentreOf(medal));
    for (int i = 1; i <= 4; ++i)
      EXPECT_FALSE(card->GetElement(CIdCard::kTagExplain + i)->isVisible());
  }
  // A touch elsewhere on the card shows nothing, and nothing reaches the screen below.
  director->injectTouchBegan({480, 320});
  for (int i = 1; i <= 4; ++i)
    EXPECT_FALSE(card->GetElement(CIdCard::kTagExplain + i)->isVisible());
  director->injectTouchEnded({480, 320});
}

TEST_F(ServicesIdCard, QueryAndReplyOverTheLogonServer) {
  netpeer::ScriptedPeer peer;
  // The query: game kind 333, two zero bytes, the user id; the reply: won 3, lost 1, 7200.
  peer.Accept()
      .Expect(2650, 3, Le16(333) + Le16(0) + Le32(kUserId))
      .Send(2650, 3, Le32(3) + Le32(1) + Le32(7200))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  CIdCard* card = Open(OwnInfo(), true);
  // The loading layer covers the wait and must be gone once the reply is in.
  EXPECT_NE(card->getChildByTag(CLayerLoading::kTag), nullptr) << "waiting for the reply";
  EXPECT_EQ(link->GetHandler(), card);
  PumpUntilDone(peer);
  // The script is checked before the labels, so a failed exchange is reported with the peer's
  // errors and not as wrong texts.
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(Text(card, CIdCard::kTagWon), "3");
  EXPECT_EQ(Text(card, CIdCard::kTagLost), "1");
  EXPECT_EQ(Text(card, CIdCard::kTagScore), "7200");
  EXPECT_EQ(Text(card, CIdCard::kTagRate), "75.00%");
  EXPECT_EQ(Text(card, CIdCard::kTagTitle), Utf8(GetDefaultLevelTitle(7200)));
  EXPECT_EQ(card->getChildByTag(CLayerLoading::kTag), nullptr);
  // The connection serves this one exchange; the script likewise ends by expecting it closed.
  EXPECT_FALSE(link->IsConnected());
  // Leaving detaches the card from the link.
  card->removeFromParent();
  // The link outlives the card here, so a handler left behind would point to a card that is gone.
  EXPECT_EQ(link->GetHandler(), nullptr);
}

TEST_F(ServicesIdCard, ReplySizeAndCommandChecks) {
  CIdCard* card = Open(OwnInfo());
  // Won 4, lost 4, score 100 and four bytes more; each case below sends the first bytes of it. A
  // reply needs 12 bytes, so 11 is one short.
  const std::string good = Le32(4) + Le32(4) + Le32(100) + Le32(77);  // 16: extra bytes ignored
  struct Case {
    const char* name;
    uint16_t main, sub;
    size_t size;
    bool taken;
  };
  // The accepted reply must come last: the refused ones are checked against a card that still
  // shows 0 won.
  const Case cases[] = {
      {"empty", 2650, 3, 0, false},      {"11 bytes", 2650, 3, 11, false},
      {"other sub", 2650, 1, 12, false}, {"other main", 2649, 3, 12, false},
      {"status", 0xFFFF, 3, 12, false},  {"12 bytes", 2650, 3, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Person_CIdCard_Info before = card->GetInfo();
    std::string body = good.substr(0, c.size);
    // True for refused messages too: it says the event was dealt with, not that the reply was
    // taken.
    EXPECT_TRUE(card->OnEventTCPSocketRead(0xFFFF, c.main, c.sub, body.data(),
                                           static_cast<uint16_t>(c.size)));
    if (c.taken) {
      EXPECT_EQ(card->GetInfo().lWinCount, 4);
      EXPECT_EQ(Text(card, CIdCard::kTagRate), "50.00%");
    } else {
      // A refused reply must leave the whole info as it was, not just the fields on show.
      EXPECT_EQ(std::memcmp(&before, &card->GetInfo(), sizeof(before)), 0);
      EXPECT_EQ(Text(card, CIdCard::kTagWon), "0");
    }
  }
  // Called directly, the reader does tell whether it took the reply: too short or null is refused,
  // even when the stated size would do.
  EXPECT_FALSE(card->OnSocketSubIdCard(good.data(), 11));
  EXPECT_FALSE(card->OnSocketSubIdCard(nullptr, 12));
  EXPECT_TRUE(card->OnSocketSubIdCard(good.data(), 16));
  // Unknown counts from the server read empty.
  const std::string unknown = Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le32(0);
  // 0xFFFFFFFF read as a signed count is -1. Unlike on entry, it is kept as unknown, so the rate
  // is empty as well.
  EXPECT_TRUE(card->OnSocketSubIdCard(unknown.data(), 12));
  EXPECT_EQ(Text(card, CIdCard::kTagWon), "");
  EXPECT_EQ(Text(card, CIdCard::kTagLost), "");
  EXPECT_EQ(Text(card, CIdCard::kTagRate), "");
}

TEST_F(ServicesIdCard, SetFaceRange) {
  CIdCard* card = Open(OwnInfo());
  struct Case {
    int face;
    const char* person;
    uint16_t headIndex;
    uint32_t global;
  };
  // Faces run from 1 to 5. The rows build on each other: 5 is taken, then 6, 0 and -1 must leave
  // it in place, and 1 is taken again. Face 5 is head index 4 on the card and 5 in the global
  // data.
  const Case cases[] = {{5, "IdCard/person_5.png", 4, 5},
                        {6, "IdCard/person_5.png", 4, 5},
                        {0, "IdCard/person_5.png", 4, 5},
                        {-1, "IdCard/person_5.png", 4, 5},
                        {1, "IdCard/person_1.png", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    card->SetFace(c.face);
    EXPECT_EQ(PersonOf(card), c.person);
    EXPECT_EQ(card->GetInfo().wHeadIndex, c.headIndex);
    EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.dwHeadIndex, c.global);
  }
}

TEST_F(ServicesIdCard, ChooserSendsTheNewHead) {
  netpeer::ScriptedPeer peer;
  // The request carries the user id and the new head counted from 1. No reply is scripted, as the
  // card does not wait for one.
  peer.Accept().Expect(2650, 1, Le32(kUserId) + Le32(3));
  peer.Start();
  UsePeer(peer);
  CIdCard* card = Open(OwnInfo());
  Tap(card->GetHeadButton());
  auto* chooser = dynamic_cast<ChangeHead*>(card->getChildByTag(CIdCard::kChooserZ));
  ASSERT_NE(chooser, nullptr);
  director->advance(1.0 / 60);
  engine::Sprite* frame = chooser->GetFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->pictureName(), "IdCard/rwxzb.png");
  EXPECT_EQ(frame->getPosition(), engine::Vec2(480, 320));
  const float W = frame->getContentSize().width, H = frame->getContentSize().height;
  // Five pictures in a row, the current one (head index 1: picture 2) marked.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    engine::MenuItem* button = chooser->GetButton(k);
    ASSERT_NE(button, nullptr);
    // Neighbours stand 1.01 * 110 = 111.1 apart, so picture 3 is 222.2 to the right of picture 1.
    EXPECT_NEAR(button->getPositionX(), 0.11f * W + (k - 1) * 1.01f * 110, 0.01);
    EXPECT_NEAR(button->getPositionY(), 0.515f * H, 0.01);
    EXPECT_EQ(Picture(frame->getChildByTag(ChangeHead::kTagPerson + k)),
              "IdCard/person_" + std::to_string(k) + ".png");
  }
  EXPECT_EQ(frame->getChildByTag(ChangeHead::kTagMark)->getPositionX(),
            chooser->GetButton(2)->getPositionX());
  EXPECT_EQ(chooser->GetButton(ChangeHead::kTagBack)->getPosition(),
            engine::Vec2(0.99f * W, 0.95f * H));

  // The chooser is on top: a tap on the card's close button behind it does nothing.
  Tap(card->GetCloseButton());
  EXPECT_NE(card->getParent(), nullptr) << "still on screen";

  Tap(chooser->GetButton(3));
  EXPECT_EQ(card->getChildByTag(CIdCard::kChooserZ), nullptr);
  // The new head shows before the peer is pumped, so the change does not depend on the server.
  // Picture 3 is index 2 on the card and 3 in the global data.
  EXPECT_EQ(PersonOf(card), "IdCard/person_3.png");
  EXPECT_EQ(card->GetInfo().wHeadIndex, 2);
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.dwHeadIndex, 3u);
  // Only now is the request followed to the peer and compared with the script.
  PumpUntilDone(peer);
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
}

TEST_F(ServicesIdCard, ChooserBackChangesNothing) {
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  CIdCard* card = Open(OwnInfo());
  Tap(card->GetHeadButton());
  auto* chooser = dynamic_cast<ChangeHead*>(card->getChildByTag(CIdCard::kChooserZ));
  ASSERT_NE(chooser, nullptr);
  director->advance(1.0 / 60);
  Tap(chooser->GetButton(ChangeHead::kTagBack));
  EXPECT_EQ(card->getChildByTag(CIdCard::kChooserZ), nullptr);
  EXPECT_EQ(PersonOf(card), "IdCard/person_2.png");
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.dwHeadIndex, 2u);
  // An unconnected link shows that going back sent no request.
  EXPECT_FALSE(link->IsConnected());
}

}  // namespace

#if DDZ_HAVE_SOCKET_FACADE
#include "net/facade/SocketVUZ.h"
#include "services/FacadeServiceLink.h"

namespace {

// A card query the server never answers gives up after the request timeout: the loading
// layer goes and the one-button box says so; the card stays as it was.
TEST_F(ServicesIdCard, AQueryWithoutAnswerGivesUpAfterTheTimeout) {
  // A default configuration, so that the test does not depend on one set earlier.
  SetDeploymentConfig(tagDeploymentConfig());
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2650, 3).ExpectClosed();
  peer.Start();
  CFacadeServiceLink facadeLink("127.0.0.1", peer.Port());
  SetServiceLink(&facadeLink);
  CIdCard* card = Open(OwnInfo(), true);
  // The clock is moved on only after the query has reached the peer, so what runs out is the wait
  // for the answer.
  ASSERT_TRUE(AwaitServer([&] { return !peer.Received().empty(); })) << peer.Errors();
  // The two steps bracket the timeout: still loading after 13 seconds, given up after 15.1.
  AdvanceSeconds(13);  // a margin for the frames run while the peer worked
  EXPECT_NE(card->getChildByTag(CLayerLoading::kTag), nullptr);
  AdvanceSeconds(2.1);
  frames(1);
  EXPECT_EQ(card->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_FALSE(TCPSocketIsConnected());
  // The box hangs on the scene and not on the card, and is found there by its tag.
  auto* box = dynamic_cast<MyMessageBox*>(scene->getChildByTag(IServiceLink::kTagTimeoutBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText(), "服务器没有响应,请稍后再试。");
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  // No reply came, so the score is still the 0 from OwnInfo.
  EXPECT_EQ(Text(card, CIdCard::kTagScore), "0");
  // The card leaves while the link is still set, as it detaches itself on the way out. Then the
  // global pointer is cleared, before the local link ends with the test.
  card->removeFromParent();
  SetServiceLink(nullptr);
}

// The same exchange through the program's socket facade.
TEST_F(ServicesIdCard, QueryThroughTheSocketFacade) {
  netpeer::ScriptedPeer peer;
  // The score is signed: -40 travels as its 32-bit two's complement and must come back as -40. 8
  // won of 10 games give 80.00%.
  peer.Accept()
      .Expect(2650, 3, Le16(333) + Le16(0) + Le32(kUserId))
      .Send(2650, 3, Le32(8) + Le32(2) + Le32(-40))
      .ExpectClosed();
  peer.Start();
  CFacadeServiceLink facadeLink("127.0.0.1", peer.Port());
  SetServiceLink(&facadeLink);
  CIdCard* card = Open(OwnInfo(), true);
  // The facade link passes the card on as the handler of the program's one socket object, so that
  // is where it must also be gone after the card leaves.
  EXPECT_EQ(g_SocketVUZ.GetHandler(), card);
  PumpUntilDone(peer);
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(Text(card, CIdCard::kTagRate), "80.00%");
  EXPECT_EQ(Text(card, CIdCard::kTagScore), "-40");
  EXPECT_FALSE(TCPSocketIsConnected());
  card->removeFromParent();
  EXPECT_EQ(g_SocketVUZ.GetHandler(), nullptr);
  SetServiceLink(nullptr);
}

}  // namespace
#endif
