// What each seat of the offline table shows, through the node tree: its role in words (the
// player's too), its user's name and coins as the games go, the figures of the two robots
// (never the player's), the multiplier bar at a new deal, and the player's own bid or pass
// label beside the player's seat.
#include <cmath>

#include "client/RoleAction.h"
#include "shell/GlobalUnits.h"
#include "shell/TextEncoding.h"
#include "tests/client/GameTableFixture.h"
#include "texts/BuiltinTexts.h"

namespace {

using tabletest::GameTableTest;

class TableSeatsTest : public GameTableTest {
 protected:
  // The chair shown at a view chair.
  WORD ChairAt(WORD v) {
    for (WORD i = 0; i < 3; i++) {
      if (dlg->SwitchViewChairID(i) == v) return i;
    }
    return INVALID_CHAIR;
  }
  static std::string Name(const tagUserData* user) {
    char name[sizeof(user->szNickName) + 1] = {};
    std::memcpy(name, user->szNickName, sizeof(user->szNickName));
    return GbToDisplay(name);
  }
  static std::string Coins(long gold) {
    return GbToDisplay(txt::VIEW_GOLD) + " " + std::to_string(gold);
  }
  // Runs on automatic play until the end panel shows.
  bool PlayOut() {
    Tap(Button(CGameClientView::kBtnTrusteeOn));
    for (double t = 0; t < 1500; t += 0.25) {
      Run(0.25);
      if (view->GetGameEndView() != nullptr) return true;
    }
    return false;
  }
  static bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
  }
  static float Distance(const engine::Rect& a, const engine::Rect& b) {
    const float dx = std::max({0.0f, a.minX() - b.maxX(), b.minX() - a.maxX()});
    const float dy = std::max({0.0f, a.minY() - b.maxY(), b.minY() - a.maxY()});
    return std::hypot(dx, dy);
  }
};

// Names and coins from the start, roles from the landlord on, coins after the game end for
// every seat; a new deal clears the roles and the multiplier bar.
TEST_F(TableSeatsTest, EachSeatShowsRoleNameAndCoins) {
  for (WORD v = 0; v < 3; v++) {
    const tagUserData* user = dlg->GetUserData(ChairAt(v));
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(view->GetSeatName(v)->isVisibleOnScreen()) << v;
    EXPECT_EQ(view->GetSeatName(v)->getString(), Name(user)) << v;
    EXPECT_EQ(view->GetSeatGold(v)->getString(), Coins(100000)) << v;
    EXPECT_FALSE(view->GetSeatRole(v)->isVisible()) << v;
  }
  // The left seat is the robot at chair 2, not the player's record.
  EXPECT_EQ(view->GetSeatName(0)->getString(), GbToDisplay(txt::DLG_LOCAL_NAME_2));
  EXPECT_EQ(view->GetSeatName(1)->getString(), GbToDisplay(txt::DLG_LOCAL_NAME_0));

  Tap(Button(CGameClientView::kBtnStart));
  for (int i = 0; i < 200 && dlg->GetModel().GetLandlord() == INVALID_CHAIR; i++) Run(0.25);
  const WORD landlord = dlg->GetModel().GetLandlord();
  ASSERT_NE(landlord, INVALID_CHAIR);
  for (WORD v = 0; v < 3; v++) {
    ASSERT_TRUE(view->GetSeatRole(v)->isVisibleOnScreen()) << v;
    EXPECT_EQ(view->GetSeatRole(v)->getString(),
              GbToDisplay(ChairAt(v) == landlord ? txt::VIEW_ROLE_LANDLORD : txt::VIEW_ROLE_FARMER))
        << v;
  }
  ASSERT_TRUE(PlayOut());
  const CMD_S_GameEnd end = table->GetLastGameEnd();
  for (WORD v = 0; v < 3; v++) {
    EXPECT_EQ(view->GetSeatGold(v)->getString(), Coins(100000 + end.lScore[ChairAt(v)])) << v;
  }
  ASSERT_NE(view->GetMultipleLabel()->getString(), "0");  // a bid was made

  // Continue: the new deal shows no roles and no multiplier of the last game.
  Tap(Button(CGameClientView::kBtnContinue));
  for (int i = 0; i < 40 && !dlg->IsDealing(); i++) Run(0.05);
  ASSERT_TRUE(dlg->IsDealing());
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "0");
  for (WORD v = 0; v < 3; v++) EXPECT_FALSE(view->GetSeatRole(v)->isVisible()) << v;
}

// The robots' figures are drawn among those the player's seat does not show (the player's
// figure comes from its head number, 0 taken as 1): the left seat's from record 0, the
// right seat's from record 2, which also differs from the left one.
TEST_F(TableSeatsTest, RobotFiguresDifferFromThePlayers) {
  const std::uint32_t savedHead = g_GlobalUnits.m_GlobalUserData.dwHeadIndex;
  for (std::uint32_t head = 0; head <= 4; head++) {
    g_GlobalUnits.m_GlobalUserData.dwHeadIndex = head;
    const WORD ownFace = static_cast<WORD>(head == 0 ? 1 : head);
    for (long seed = 1; seed <= 40; seed++) {
      CRandom48 random(seed);
      dlg->GetLink().InitUsers(random);
      const WORD left = dlg->GetUserData(0)->wFaceID, right = dlg->GetUserData(2)->wFaceID;
      EXPECT_NE(left, ownFace) << head << " " << seed;
      EXPECT_NE(right, ownFace) << head << " " << seed;
      EXPECT_NE(right, left) << head << " " << seed;
      EXPECT_GE(left, 1);
      EXPECT_LE(left, 4);
    }
  }
  // On the table: the start button makes the figures.
  g_GlobalUnits.m_GlobalUserData.dwHeadIndex = 3;
  view->SetRoleAction(1, 2);  // as the screen does for head 3
  CRandom48 random(5);
  dlg->GetLink().InitUsers(random);
  Tap(Button(CGameClientView::kBtnStart));
  ASSERT_NE(view->GetRoleAction(0), nullptr);
  ASSERT_NE(view->GetRoleAction(2), nullptr);
  EXPECT_EQ(view->GetRoleAction(0)->getActID(), dlg->GetUserData(0)->wFaceID - 1);
  EXPECT_NE(view->GetRoleAction(0)->getActID(), view->GetRoleAction(1)->getActID());
  EXPECT_NE(view->GetRoleAction(2)->getActID(), view->GetRoleAction(1)->getActID());
  g_GlobalUnits.m_GlobalUserData.dwHeadIndex = savedHead;
}

// Boxes by the seats: the opponents' lines under their frames, the player's beside its
// frame, none over another seat's, the player's cards (raised too) or the bid buttons; the
// player's bid label level with its own seat and nearer to it than to any other.
TEST_F(TableSeatsTest, SeatLabelsSitByTheirSeats) {
  Deal({tabletest::C(0, 1), tabletest::C(0, 2), tabletest::C(0, 3), tabletest::C(0, 4),
        tabletest::C(0, 5), tabletest::C(0, 6), tabletest::C(0, 7), tabletest::C(0, 8),
        tabletest::C(0, 9), tabletest::C(0, 10), tabletest::C(0, 11), tabletest::C(0, 12),
        tabletest::C(0, 13), tabletest::C(1, 1), tabletest::C(1, 2), tabletest::C(1, 3),
        tabletest::C(1, 4)},
       {tabletest::C(1, 5), tabletest::C(1, 6), tabletest::C(1, 7), tabletest::C(1, 8),
        tabletest::C(1, 9), tabletest::C(1, 10), tabletest::C(1, 11), tabletest::C(1, 12),
        tabletest::C(1, 13), tabletest::C(2, 1), tabletest::C(2, 2), tabletest::C(2, 3),
        tabletest::C(2, 4), tabletest::C(2, 5), tabletest::C(2, 6), tabletest::C(2, 7),
        tabletest::C(2, 8)},
       {tabletest::C(2, 9), tabletest::C(2, 10), tabletest::C(2, 11), tabletest::C(2, 12),
        tabletest::C(2, 13), tabletest::C(3, 1), tabletest::C(3, 2), tabletest::C(3, 3),
        tabletest::C(3, 4), tabletest::C(3, 5), tabletest::C(3, 6), tabletest::C(3, 7),
        tabletest::C(3, 8), tabletest::C(3, 9), tabletest::C(3, 10), tabletest::C(3, 11),
        tabletest::C(3, 12)},
       {tabletest::C(3, 13), tabletest::kSmallJoker, tabletest::kBigJoker}, 0);
  Run(3.0);
  ASSERT_TRUE(Shows(CGameClientView::kBtnOneScore));
  for (WORD v = 0; v < 3; v++) {
    view->SetUserStatus(v, v == 1);
    view->SetUserTrustee(v, true);
  }

  std::vector<std::pair<WORD, engine::Rect>> lines;  // view chair, box
  for (WORD v = 0; v < 3; v++) {
    const engine::Rect frame = view->GetSeatFrame(v)->boundingBox();
    for (engine::Label* l : {view->GetSeatRole(v), view->GetSeatName(v), view->GetSeatGold(v)}) {
      ASSERT_TRUE(l->isVisibleOnScreen());
      const engine::Rect box = l->boundingBox();
      lines.push_back({v, box});
      EXPECT_FALSE(Overlap(box, frame)) << v << " " << l->getString();
      EXPECT_LT(Distance(box, frame), v == 1 ? 160 : 60) << v << " " << l->getString();
      if (v == 1) {
        EXPECT_GE(box.minX(), frame.maxX()) << l->getString();  // beside the frame
      } else {
        EXPECT_LE(box.maxY(), frame.minY()) << v << " " << l->getString();  // under it
      }
    }
  }
  for (size_t i = 0; i < lines.size(); i++) {
    for (size_t j = i + 1; j < lines.size(); j++)
      EXPECT_FALSE(Overlap(lines[i].second, lines[j].second)) << i << " " << j;
    for (WORD v = 0; v < 3; v++) {
      if (v != lines[i].first) {
        EXPECT_FALSE(Overlap(lines[i].second, view->GetSeatFrame(v)->boundingBox())) << i;
      }
    }
  }
  // Nor do the seats' marks cover them.
  for (const auto& [v, line] : lines) {
    for (WORD m = 0; m < 3; m++) {
      for (int tag : {CGameClientView::kTagTrustee + m, CGameClientView::kTagLordMark + m,
                      CGameClientView::kTagFarmerMark + m, CGameClientView::kTagCountBox + m}) {
        const engine::Node* mark = view->getChildByTag(tag);
        if (mark == nullptr || !mark->isVisible()) continue;
        EXPECT_FALSE(Overlap(line, mark->boundingBox())) << v << " " << tag;
      }
    }
  }
  // The own lines stay clear of every card of the hand raised, and of the bid buttons.
  CCardControl* hand = view->GetHandControl(1);
  int shoot = 0, maxSpace = 0, minSpace = 0, rowSpace = 0;
  hand->getCardSpace(shoot, maxSpace, minSpace, rowSpace);
  for (int i = 0; i < hand->getCardCount(); i++) {
    engine::Rect card = hand->GetItem(i)->boundingBox();
    card.size.height += static_cast<float>(shoot);
    for (const auto& [v, box] : lines) {
      if (v == 1) {
        EXPECT_FALSE(Overlap(box, card)) << i;
      }
    }
  }
  for (int tag : {CGameClientView::kBtnOneScore, CGameClientView::kBtnTwoScore,
                  CGameClientView::kBtnThreeScore, CGameClientView::kBtnGiveUpScore}) {
    const engine::MenuItem* b = Button(tag);
    const engine::Vec2 corner = b->convertToWorldSpace({0, 0});
    const engine::Rect box(corner.x, corner.y, b->getContentSize().width,
                           b->getContentSize().height);
    for (const auto& [v, line] : lines) {
      if (v == 1) {
        EXPECT_FALSE(Overlap(line, box)) << tag;
      }
    }
  }

  // The player bids: its label sits level with its seat, nearer to it than to the others.
  Tap(Button(CGameClientView::kBtnOneScore));
  ASSERT_EQ(OperateFrame(1), 0);
  const engine::Rect label = view->GetOperate(1)->boundingBox();
  const engine::Rect own = view->GetSeatFrame(1)->boundingBox();
  EXPECT_GE(label.minY(), own.minY());
  EXPECT_LE(label.maxY(), own.maxY());
  EXPECT_LT(Distance(label, own), 20);
  for (WORD v : {WORD{0}, WORD{2}}) {
    EXPECT_GT(Distance(label, view->GetSeatFrame(v)->boundingBox()), 3 * Distance(label, own)) << v;
  }
  for (const auto& [v, line] : lines) EXPECT_FALSE(Overlap(label, line)) << v;
}

}  // namespace
