// The hand control on the virtual clock: the layout of rows and alignments, the sheet cells
// of the card bytes, tap and drag selection with real touches through the engine's
// dispatcher, pop and notifications, and the remote-control focus over the cards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/CardControl.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/Screenshot.h"

namespace {

constexpr const char* kBig = "gamescene/Img_Card_Big.png";      // 70 x 90 cards
constexpr const char* kSmall = "gamescene/Img_Card_Small.png";  // 48 x 64 cards

// The controller's side: how often the control told it the selection changed.
class RecordingSink : public IHandControlSink {
 public:
  void OnLeftHitCard() override { ++notifications; }
  size_t notifications = 0;
};

// A layer below the control that counts the touches reaching it.
class Below : public engine::Layer {
 public:
  Below() { setTouchEnabled(true); }
  bool onTouchBegan(engine::Touch*) override {
    ++began;
    return true;
  }
  int began = 0;
};

class ClientHandTest : public ddztest::SceneTest {
 protected:
  CCardControl* Make(const char* sheet = kBig) {
    engine::RefPtr<CCardControl> control = CCardControl::CreateCardCtl(sheet);
    scene->addChild(control, 1);
    return control.get();
  }
  // The own hand of the table: 20 cards in 960 points, centred at (480, 204.8).
  CCardControl* Hand(int count = 20) {
    CCardControl* c = Make(kBig);
    c->setCenterPos({480, 204.8f});
    c->SetDlg(&sink);
    std::vector<BYTE> cards;
    for (int i = 0; i < count; ++i) cards.push_back(Deck(i));
    c->setCardData(cards.data(), count);
    sink.notifications = 0;
    return c;
  }
  // 20 distinct cards: 3..K of two colours, then the jokers.
  static BYTE Deck(int i) {
    if (i == 18) return CARD_SMALL_JOKER;
    if (i == 19) return CARD_BIG_JOKER;
    return static_cast<BYTE>(((i / 9) << 4) | (3 + i % 9));
  }
  // A point on the visible strip of card i of a one-row layout.
  static engine::Vec2 OnCard(const CCardControl* c, int i, float dy = 60) {
    const CCardCtlItem* item = c->GetItem(i);
    return item->getPosition() + engine::Vec2(10, dy);
  }
  static std::string Popped(const CCardControl* c) {
    std::string out;
    for (int i = 0; i < c->getCardCount(); ++i) out += c->GetItem(i)->IsPop() ? 'P' : '.';
    return out;
  }
  static std::string Shaded(const CCardControl* c) {
    std::string out;
    for (int i = 0; i < c->getCardCount(); ++i) out += c->GetItem(i)->IsSelect() ? 'S' : '.';
    return out;
  }

  RecordingSink sink;
};

// ---- Layout ---------------------------------------------------------------------------

TEST_F(ClientHandTest, LayoutRowsAndAlignments) {
  struct Case {
    const char* name;
    const char* sheet;
    int count, maxWidth, maxSpace, minSpace, rowSpace;
    enXAlignMode x;
    enYAlignMode y;
    engine::Vec2 centre;
    engine::Vec2 first;     // card 0's corner
    float step;             // x distance between cards 0 and 1
    int perRow;             // cards in the first row
    engine::Vec2 lastCard;  // the last card's corner
  };
  const Case cases[] = {
      // 20 cards in 960: step 48 cut to 40, one row 830 wide.
      {"20 in 960 centred",
       kBig,
       20,
       960,
       40,
       30,
       35,
       enXCenter,
       enYCenter,
       {480, 204.8f},
       {65, 159.8f},
       40,
       20,
       {825, 159.8f}},
      // 17 cards in 330: step 19 raised to 30, ten a row, the second row 35 lower.
      {"17 in 330 left",
       kSmall,
       17,
       330,
       40,
       30,
       35,
       enXLeft,
       enYCenter,
       {148.8f, 512},
       {148.8f, 497.5f},
       30,
       10,
       {148.8f + 180, 462.5f}},
      {"17 in 330 right",
       kSmall,
       17,
       330,
       40,
       30,
       35,
       enXRight,
       enYCenter,
       {811.2f, 512},
       {493.2f, 497.5f},
       30,
       10,
       {493.2f + 180, 462.5f}},
      // Three bottom cards: step 320 cut to the largest step; y mode 0 keeps y.
      {"3 bottom cards",
       kSmall,
       3,
       960,
       60,
       60,
       50,
       enXCenter,
       enYTop,
       {480, 508.16f},
       {480 - 84, 508.16f},
       60,
       3,
       {480 + 36, 508.16f}},
      // y mode 2: the last row's bottom at the point.
      {"17 in 330 bottom",
       kSmall,
       17,
       330,
       40,
       30,
       35,
       enXLeft,
       enYBottom,
       {0, 100},
       {0, 135},
       30,
       10,
       {180, 100}},
      {"one card",
       kBig,
       1,
       960,
       40,
       30,
       35,
       enXCenter,
       enYCenter,
       {480, 320},
       {445, 275},
       0,
       1,
       {445, 275}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCardControl* control = Make(c.sheet);
    control->setMaxWidth(c.maxWidth);
    control->setCardSpace(35, c.maxSpace, c.minSpace, c.rowSpace);
    control->setAlignMode(c.x, c.y);
    control->setCenterPos(c.centre);
    std::vector<BYTE> cards;
    for (int i = 0; i < c.count; ++i) cards.push_back(Deck(i));
    control->setCardData(cards.data(), c.count);

    ASSERT_EQ(control->getCardCount(), c.count);
    EXPECT_FLOAT_EQ(control->GetItem(0)->getPositionX(), c.first.x);
    EXPECT_FLOAT_EQ(control->GetItem(0)->getPositionY(), c.first.y);
    if (c.count > 1) {
      EXPECT_FLOAT_EQ(control->GetItem(1)->getPositionX() - control->GetItem(0)->getPositionX(),
                      c.step);
    }
    int perRow = 0;
    while (perRow < c.count && control->GetItem(perRow)->getPositionY() == c.first.y) ++perRow;
    EXPECT_EQ(perRow, c.perRow);
    if (perRow < c.count) {
      EXPECT_FLOAT_EQ(control->GetItem(perRow)->getPositionX(), c.first.x);
      EXPECT_FLOAT_EQ(control->GetItem(perRow)->getPositionY(), c.first.y - c.rowSpace);
    }
    const CCardCtlItem* last = control->GetItem(c.count - 1);
    EXPECT_FLOAT_EQ(last->getPositionX(), c.lastCard.x);
    EXPECT_FLOAT_EQ(last->getPositionY(), c.lastCard.y);
    for (int i = 0; i < CCardControl::kMaxCards; ++i) {
      EXPECT_EQ(control->GetItem(i)->isVisible(), i < c.count) << i;
      EXPECT_EQ(control->GetItem(i)->getTag(), CCardControl::kItemTag + i);
      EXPECT_EQ(control->GetItem(i)->getZOrder(), CCardControl::kItemTag + i);
    }
    control->removeFromParent();
  }
}

TEST_F(ClientHandTest, DefaultsAndRedrawRules) {
  CCardControl* c = Make(kBig);
  EXPECT_EQ(c->GetCardSize(), engine::Size(70, 90));
  EXPECT_EQ(c->getCneterPos(), engine::Vec2(0, 0));
  EXPECT_EQ(c->getXAlign(), enXCenter);
  EXPECT_EQ(c->getYAlign(), enYCenter);
  EXPECT_TRUE(c->getRespone());
  EXPECT_TRUE(c->getDisplay());
  EXPECT_FALSE(c->getLord());
  EXPECT_EQ(c->getMaxWidth(), 960);
  int shoot = 0, maxSpace = 0, minSpace = 0, rowSpace = 0;
  c->getCardSpace(shoot, maxSpace, minSpace, rowSpace);
  EXPECT_EQ(shoot, 35);
  EXPECT_EQ(maxSpace, 40);
  EXPECT_EQ(minSpace, 30);
  EXPECT_EQ(rowSpace, 35);
  EXPECT_EQ(c->GetFocusIcon()->getZOrder(), CCardControl::kIconZOrder);
  EXPECT_FALSE(c->GetFocusIcon()->isVisible());
  EXPECT_EQ(c->GetStartIndex(), -1);
  EXPECT_EQ(c->GetEndIndex(), -1);
  for (int i = 0; i < CCardControl::kMaxCards; ++i) EXPECT_FALSE(c->GetItem(i)->isVisible());

  // More than 20 cards: the control shows its 20 items.
  BYTE many[25];
  for (int i = 0; i < 25; ++i) many[i] = Deck(i % 20);
  c->setCardData(many, 25);
  EXPECT_EQ(c->getCardCount(), 20);

  // Any redraw lowers the popped cards; an unchanged point or mode does not redraw.
  c->TogglePop(3);
  c->setCenterPos({0, 0});
  c->setAlignMode(enXCenter, enYCenter);
  EXPECT_TRUE(c->GetItem(3)->IsPop());
  c->setDisplay(true);
  EXPECT_FALSE(c->GetItem(3)->IsPop());
  c->setLord(true);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(c->GetItem(i)->GetBadge()->isVisible());
  c->setDisplay(false);
  EXPECT_FALSE(c->GetItem(0)->IsDisplay());
  c->setCardData(nullptr, 5);
  EXPECT_EQ(c->getCardCount(), 0);
}

TEST_F(ClientHandTest, SheetCellOfEachCard) {
  struct Case {
    BYTE card;
    bool display;
    int column, row;
  };
  const Case cases[] = {
      {0x01, true, 0, 0},   // ace of colour 0
      {0x0D, true, 12, 0},  // king of colour 0
      {0x13, true, 2, 1},   // three of colour 1
      {0x3A, true, 9, 3},
      {CARD_BIG_JOKER, true, 0, 4},
      {CARD_SMALL_JOKER, true, 1, 4},
      {0x13, false, 2, 4},  // face down: the back
      // Bytes that are no card are never cut from the sheet: the back.
      {0x00, true, 2, 4},
      {0x0E, true, 2, 4},
      {0x4D, true, 2, 4},
      {0x51, true, 2, 4},
  };
  CCardControl* c = Make(kSmall);
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.card));
    c->setDisplay(k.display);
    c->setCardData(&k.card, 1);
    const CCardCtlItem* item = c->GetItem(0);
    EXPECT_EQ(item->GetFace()->getTextureRect(),
              engine::Rect(k.column * 48.f, k.row * 64.f, 48, 64));
    EXPECT_EQ(item->GetFace()->pictureName(), kSmall);
    EXPECT_EQ(item->GetShade()->getTextureRect(), engine::Rect(144, 256, 48, 64));
    EXPECT_FALSE(item->GetShade()->isVisible());
  }
}

// ---- Touch selection ------------------------------------------------------------------

TEST_F(ClientHandTest, TapTogglesOneCardAndNotifies) {
  CCardControl* c = Hand(20);
  Tap(OnCard(c, 0));
  EXPECT_EQ(Popped(c), "P...................");
  EXPECT_FLOAT_EQ(c->GetItem(0)->getPositionY(), 159.8f + 35);
  ASSERT_EQ(sink.notifications, 1u);

  // The popped card is hit where it is now: above the row.
  Tap(c->GetItem(0)->getPosition() + engine::Vec2(10, 80));
  EXPECT_EQ(Popped(c), "....................");
  EXPECT_FLOAT_EQ(c->GetItem(0)->getPositionY(), 159.8f);
  EXPECT_EQ(sink.notifications, 2u);

  // Where cards overlap the later (upper) card is hit.
  Tap({65 + 40 * 7 + 50, 200});
  EXPECT_EQ(Popped(c), "........P...........");
}

TEST_F(ClientHandTest, DragTogglesTheRange) {
  constexpr int kOutside = -1;
  struct Step {
    enum Kind { Began, Moved, Ended } kind;
    int card;  // the card touched, or kOutside
  };
  struct Case {
    const char* name;
    std::vector<int> prePopped;
    std::vector<Step> steps;
    const char* shadedBeforeEnd;  // after the last move
    const char* popped;
    size_t notifications;
  };
  const Case cases[] = {
      {"fifth to second",
       {},
       {{Step::Began, 4}, {Step::Moved, 3}, {Step::Moved, 1}, {Step::Ended, 1}},
       ".SSSS.....",
       ".PPPP.....",
       1},
      {"second to fifth over a popped card",
       {3},
       {{Step::Began, 1}, {Step::Moved, 4}, {Step::Ended, 4}},
       ".SSSS.....",
       ".PP.P.....",
       1},
      {"released outside without passing a card",
       {},
       {{Step::Began, 2}, {Step::Moved, kOutside}, {Step::Ended, kOutside}},
       "..........",
       "..........",
       0},
      {"passed cards then released outside",
       {},
       {{Step::Began, 2}, {Step::Moved, 5}, {Step::Moved, kOutside}, {Step::Ended, kOutside}},
       "..SSSS....",
       "..PPPP....",
       1},
      {"back over the start card",
       {},
       {{Step::Began, 2}, {Step::Moved, 6}, {Step::Moved, 2}, {Step::Ended, 2}},
       "..S.......",
       "..P.......",
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CCardControl* c = Hand(10);
    for (int i : k.prePopped) c->TogglePop(i);
    for (const Step& s : k.steps) {
      const engine::Vec2 at = s.card == kOutside ? engine::Vec2(480, 600) : OnCard(c, s.card, 40);
      if (s.kind == Step::Began) director->injectTouchBegan(at);
      if (s.kind == Step::Moved) director->injectTouchMoved(at);
      if (s.kind == Step::Ended) {
        EXPECT_EQ(Shaded(c), k.shadedBeforeEnd);
        director->injectTouchEnded(at);
      }
    }
    EXPECT_EQ(Popped(c), k.popped);
    EXPECT_EQ(Shaded(c), "..........");
    EXPECT_EQ(sink.notifications, k.notifications);
    EXPECT_EQ(c->GetStartIndex(), -1);
    EXPECT_EQ(c->GetEndIndex(), -1);
    c->removeFromParent();
    sink.notifications = 0;
  }
}

TEST_F(ClientHandTest, TouchesThatAreNotClaimed) {
  engine::RefPtr<Below> below = new Below();
  scene->addChild(below, 0);
  CCardControl* c = Hand(10);

  // A card swallows the touch; empty table goes on to the layer below.
  Tap(OnCard(c, 3));
  EXPECT_EQ(below->began, 0);
  Tap({900, 600});
  EXPECT_EQ(below->began, 1);

  // Not responding, or hidden: the cards take nothing.
  c->setRespone(false);
  Tap(OnCard(c, 3));
  EXPECT_EQ(below->began, 2);
  EXPECT_EQ(Popped(c), "...P......");
  c->setRespone(true);
  c->setVisible(false);
  Tap(OnCard(c, 3));
  EXPECT_EQ(below->began, 3);
  EXPECT_EQ(Popped(c), "...P......");
  EXPECT_EQ(sink.notifications, 1u);

  // Without a controller the selection still works.
  c->setVisible(true);
  c->SetDlg(nullptr);
  Tap(OnCard(c, 4));
  EXPECT_EQ(Popped(c), "...PP.....");
  EXPECT_EQ(sink.notifications, 1u);
}

// ---- Pop ------------------------------------------------------------------------------

TEST_F(ClientHandTest, PopShutDownAndGetPopCard) {
  CCardControl* c = Hand(10);                // 3..K of colour 0, then 3 of colour 1
  const BYTE wanted[] = {0x05, 0x0B, 0x2C};  // 0x2C is not in the hand
  c->setPopCard(wanted, 3);
  EXPECT_EQ(Popped(c), "..P.....P.");
  EXPECT_EQ(sink.notifications, 1u);

  // Already popped cards stay popped (not raised twice).
  c->setPopCard(wanted, 1);
  EXPECT_FLOAT_EQ(c->GetItem(2)->getPositionY(), 159.8f + 35);
  EXPECT_EQ(sink.notifications, 2u);

  c->TogglePop(9);
  BYTE buffer[20];
  std::memset(buffer, 0xAA, sizeof(buffer));
  ASSERT_EQ(c->getPopCard(buffer, 20), 3);
  EXPECT_EQ(buffer[0], 0x05);
  EXPECT_EQ(buffer[1], 0x0B);
  EXPECT_EQ(buffer[2], 0x13);
  for (int i = 3; i < 20; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // A small buffer takes the first ones in display order.
  BYTE two[2];
  EXPECT_EQ(c->getPopCard(two, 2), 2);
  EXPECT_EQ(two[1], 0x0B);
  EXPECT_EQ(c->getPopCard(nullptr, 20), 0);

  c->ShutDownPop();
  EXPECT_EQ(Popped(c), "..........");
  EXPECT_EQ(sink.notifications, 3u);
  EXPECT_FLOAT_EQ(c->GetItem(2)->getPositionY(), 159.8f);
  EXPECT_EQ(c->getPopCard(buffer, 20), 0);
  EXPECT_EQ(buffer[0], 0);
}

// ---- Remote control -------------------------------------------------------------------

TEST_F(ClientHandTest, FocusItemsAndLinks) {
  struct Case {
    int count;
    int selected;
  };
  for (const Case& k : {Case{5, 2}, Case{20, 10}, Case{2, 1}, Case{1, 0}}) {
    SCOPED_TRACE(k.count);
    CCardControl* c = Hand(k.count);
    c->SetFocusLayer(true);
    CFocusLayer* layer = CFocusMain::GetInstance()->Search(CCardControl::kFocusLayerID);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(c->GetFocusLayer(), layer);
    EXPECT_EQ(layer->GetZOrder(), CCardControl::kFocusGroupZ);
    ASSERT_EQ(layer->GetItems().size(), static_cast<size_t>(k.count));
    for (int i = 0; i < k.count; ++i) {
      tagFocusItme* item = layer->SearchItem(i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->pNode, c->GetItem(i));
      EXPECT_EQ(item->nLeftLinkID, i == 0 ? k.count - 1 : i - 1);
      EXPECT_EQ(item->nRightLinkID, i == k.count - 1 ? 0 : i + 1);
      EXPECT_EQ(item->nUpLinkID, -1);
      EXPECT_EQ(item->nDownLinkID, -1);
    }
    ASSERT_NE(layer->GetCurItem(), nullptr);
    EXPECT_EQ(layer->GetCurItem()->nID, k.selected);
    // The hand 50 points left of the selected card's centre.
    const engine::Rect box = c->GetItem(k.selected)->boundingBox();
    EXPECT_TRUE(c->GetFocusIcon()->isVisible());
    EXPECT_EQ(c->GetFocusIcon()->getPosition(), engine::Vec2(box.origin.x + box.size.width / 2 - 50,
                                                             box.origin.y + box.size.height / 2));
    EXPECT_TRUE(CFocusMain::GetInstance()->CheckInvariants());
    c->SetFocusLayer(false);
    EXPECT_EQ(CFocusMain::GetInstance()->Search(CCardControl::kFocusLayerID), nullptr);
    EXPECT_FALSE(c->GetFocusIcon()->isVisible());
    c->removeFromParent();
  }
}

TEST_F(ClientHandTest, RemoteWrapsAndEnterToggles) {
  CCardControl* c = Hand(5);
  c->SetFocusLayer(true);
  CFocusMain* root = CFocusMain::GetInstance();
  // From the middle card right to the last one, then round to the first.
  root->keyArrowClicked(kFocusKeyRight);
  root->keyArrowClicked(kFocusKeyRight);
  EXPECT_EQ(root->GetFocusItem()->nID, 4);
  root->keyArrowClicked(kFocusKeyRight);
  EXPECT_EQ(root->GetFocusItem()->nID, 0);
  root->keyArrowClicked(kFocusKeyLeft);
  EXPECT_EQ(root->GetFocusItem()->nID, 4);
  const engine::Rect box = c->GetItem(4)->boundingBox();
  EXPECT_FLOAT_EQ(c->GetFocusIcon()->getPositionX(), box.origin.x + 35 - 50);

  // Enter pops the card (the hand follows it) and notifies; again lowers it.
  root->keyEnterClicked();
  EXPECT_EQ(Popped(c), "....P");
  EXPECT_TRUE(c->GetFocusIcon()->IsPressed());
  EXPECT_FLOAT_EQ(c->GetFocusIcon()->getPositionY(), c->GetItem(4)->boundingBox().origin.y + 45);
  ASSERT_EQ(sink.notifications, 1u);
  director->advance(0.3);
  EXPECT_FALSE(c->GetFocusIcon()->IsPressed());
  root->keyEnterClicked();
  EXPECT_EQ(Popped(c), ".....");
  EXPECT_EQ(sink.notifications, 2u);
  // Up and down lead nowhere inside the cards.
  root->keyArrowClicked(kFocusKeyUp);
  EXPECT_EQ(root->GetFocusItem()->nID, 4);
}

TEST_F(ClientHandTest, FocusLayerKeepsItsUpLinkAndLeavesWithTheControl) {
  CCardControl* c = Hand(6);
  c->SetFocusLayer(true);
  CFocusLayer* layer = c->GetFocusLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetUpLinkID(), -1);
  layer->SetUpLinkID(3);  // the view points it at the playing buttons

  // New cards: the same layer, rebuilt, the middle card selected again.
  const BYTE three[] = {0x03, 0x04, 0x05};
  c->setCardData(three, 3);
  layer = c->GetFocusLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetUpLinkID(), 3);
  EXPECT_EQ(layer->GetItems().size(), 3u);
  EXPECT_EQ(layer->GetCurItem()->nID, 1);

  // Off and on again: the up link comes back.
  c->SetFocusLayer(false);
  EXPECT_EQ(c->GetFocusLayer(), nullptr);
  c->SetFocusLayer(true);
  ASSERT_NE(c->GetFocusLayer(), nullptr);
  EXPECT_EQ(c->GetFocusLayer()->GetUpLinkID(), 3);

  // No cards: an empty layer, no hand shown.
  c->setCardData(nullptr, 0);
  ASSERT_NE(c->GetFocusLayer(), nullptr);
  EXPECT_TRUE(c->GetFocusLayer()->GetItems().empty());
  EXPECT_FALSE(c->GetFocusIcon()->isVisible());

  // Leaving the scene takes the items out of the focus model.
  c->setCardData(three, 3);
  c->removeFromParent();
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CCardControl::kFocusLayerID), nullptr);
  EXPECT_TRUE(CFocusMain::GetInstance()->CheckInvariants());
}

TEST_F(ClientHandTest, FocusLayerBelowADialog) {
  CCardControl* c = Hand(4);
  c->SetFocusLayer(true);
  // A dialog's group above takes the focus; switching the cards off works below it.
  CFocusMain* root = CFocusMain::GetInstance();
  CFocusLayer* dialog = CFocusLayer::create(nullptr);
  ASSERT_EQ(root->AddFocusLayer(dialog, 9999, 9999), 1);
  c->SetFocusLayer(false);
  EXPECT_EQ(root->Search(CCardControl::kFocusLayerID), nullptr);
  EXPECT_NE(root->Search(9999), nullptr);
  EXPECT_EQ(root->SearchManager(CCardControl::kFocusGroupZ), nullptr);
  EXPECT_TRUE(root->CheckInvariants());
  // Another owner's layer 10 is left alone.
  CFocusLayer* other = CFocusLayer::create(nullptr);
  ASSERT_EQ(root->AddFocusLayer(other, CCardControl::kFocusLayerID, 1), 1);
  c->SetFocusLayer(true);
  EXPECT_EQ(root->Search(CCardControl::kFocusLayerID), other);
  EXPECT_EQ(c->GetFocusLayer(), nullptr);
  c->SetFocusLayer(false);
  EXPECT_EQ(root->Search(CCardControl::kFocusLayerID), other);
}

// ---- Offscreen picture ----------------------------------------------------------------

// The table's card controls drawn by the real SDL2 renderer offscreen, saved as
// hand_control.png in the test's folder to be looked at: the own hand with two popped cards,
// a drag in progress and the focus hand, a played area with the landlord badge, an
// opponent's backs and the bottom cards.
class ClientHandScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
  }

  ddztest::Screenshot shot{*this};
};

TEST_F(ClientHandScreenshot, TableCards) {
  engine::RefPtr<engine::Sprite> felt = engine::Sprite::create("Img_Wnd_BK.jpg");
  felt->setPosition(480, 320);
  scene->addChild(felt, -1);

  const BYTE hand[20] = {0x4F, 0x4E, 0x02, 0x12, 0x01, 0x2D, 0x0C, 0x1C, 0x3B, 0x0A,
                         0x1A, 0x29, 0x09, 0x08, 0x38, 0x17, 0x06, 0x05, 0x34, 0x03};
  engine::RefPtr<CCardControl> own = CCardControl::CreateCardCtl(kBig);
  own->setCenterPos({480, 204.8f});
  own->setCardData(hand, 20);
  scene->addChild(own, 2);
  own->TogglePop(3);
  own->TogglePop(4);
  own->SetFocusLayer(true);

  const BYTE played[5] = {0x07, 0x17, 0x27, 0x0B, 0x1B};
  engine::RefPtr<CCardControl> left = CCardControl::CreateCardCtl(kSmall);
  left->setMaxWidth(330);
  left->setAlignMode(enXLeft, enYCenter);
  left->setCenterPos({148.8f, 400});
  left->setLord(true);
  left->setCardData(played, 5);
  left->setRespone(false);
  scene->addChild(left, 1);

  engine::RefPtr<CCardControl> backs = CCardControl::CreateCardCtl(kSmall);
  backs->setMaxWidth(330);
  backs->setAlignMode(enXRight, enYCenter);
  backs->setCenterPos({811.2f, 512});
  backs->setDisplay(false);
  const BYTE unknown[17] = {};
  backs->setCardData(unknown, 17);
  scene->addChild(backs, 1);

  const BYTE bottom[3] = {0x4E, 0x21, 0x3D};
  engine::RefPtr<CCardControl> box = CCardControl::CreateCardCtl("gamescene/Img_Card_Litle.png");
  box->setMaxWidth(960);
  box->setCardSpace(35, 60, 60, 50);
  box->setAlignMode(enXCenter, enYTop);
  box->setCenterPos({480, 508.16f});
  box->setCardData(bottom, 3);
  scene->addChild(box, 1);

  // A drag in progress over three cards.
  auto at = [&](int i) { return own->GetItem(i)->getPosition() + engine::Vec2(10, 40); };
  director->injectTouchBegan(at(12));
  director->injectTouchMoved(at(14));
  AdvanceSeconds(0.1);
  ASSERT_TRUE(shot.Save("hand_control.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  director->injectTouchEnded(at(14));
  EXPECT_TRUE(own->GetItem(13)->IsPop());
  own->removeFromParent();
}

}  // namespace
