// The table screen through its node tree: elements at their places, the clock, count,
// multiplier and label rules, the recorder switch and its setting, and the remote-control
// focus layers with their links and switching by keys.
#include "hall/ClientServices.h"
#include "services/IdCard.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/client/GameTableFixture.h"
#include "texts/BuiltinTexts.h"

namespace {

using tabletest::GameTableTest;

// The helpers read the view, dlg and table members that come with GameTableTest, so they are
// usable only once that fixture's SetUp has built the table.
class ClientViewTest : public GameTableTest {
 protected:
  // The program's services open the player card, as the program installs them.
  void SetUp() override {
    // Runs for each test, so a test that swaps the services, as WithoutServicesNoPlayerCardOpens
    // does with null, leaves nothing behind for the next one.
    CClientServices::Install();
    GameTableTest::SetUp();
  }
  // Places are written as fractions of the 960 x 640 scene: At(0.5f, 0.44f) gives (480, 281.6).
  static engine::Vec2 At(float fx, float fy) { return {fx * 960, fy * 640}; }
  // Looks at the view's own children by tag. Tests rely on null to mean that an element has been
  // taken away, not merely hidden, so test visibility through isVisible() instead.
  engine::Node* Child(int tag) { return view->getChildByTag(tag); }
  // Null once a layer has been taken down. Fetch the layer again after a button switch rather than
  // keeping the pointer.
  CFocusLayer* Layer(int id) { return CFocusMain::GetInstance()->Search(id); }
  // -1 stands for no focus at all, which lets a test compare IDs without a null check of its own.
  int FocusedItem() {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  }
  // Goes from the current group to its current layer and gives -1 when either is missing. An open
  // dialog brings its own group, so this then tells the dialog's layer and not the table's.
  int FocusedLayer() {
    CFocusLayerManager* group = CFocusMain::GetInstance()->GetCurManager();
    return group && group->GetCurLayer() ? group->GetCurLayer()->GetID() : -1;
  }
};

TEST_F(ClientViewTest, ElementsSitAtTheirPlaces) {
  struct Case {
    const char* name;
    engine::Node* node;
    engine::Vec2 at;
  };
  // Every node is looked up while the array is built, before a button has been pressed, so
  // elements hidden on a fresh table must already exist. Several share one place because they
  // replace each other: one and two cards left, continue and change table, start and hint. Seat
  // tags add the view chair: 0 left, 1 own, 2 right.
  const Case cases[] = {
      {"background", Child(CGameClientView::kTagBackground), At(0.5f, 0.5f)},
      {"top bar", Child(CGameClientView::kTagTopBar), At(0.5f, 0.94f)},
      {"bottom bar", Child(CGameClientView::kTagBottomBar), At(0.5f, 0.035f)},
      {"chat", Button(CGameClientView::kBtnChat), At(0.33f, 0.945f)},
      {"recorder", Button(CGameClientView::kBtnRecorder), At(0.4f, 0.945f)},
      {"options", Button(CGameClientView::kBtnOptions), At(0.61f, 0.945f)},
      {"leave", Button(CGameClientView::kBtnLeave), At(0.67f, 0.945f)},
      {"own frame", Child(CGameClientView::kTagSeatFrame + 1), At(0.1f, 0.45f)},
      {"left count box", Child(CGameClientView::kTagCountBox + 0), At(0.025f, 0.83f)},
      {"right count box", Child(CGameClientView::kTagCountBox + 2), At(0.975f, 0.83f)},
      {"left count", Child(CGameClientView::kTagCountLabel + 0), At(0.025f, 0.805f)},
      {"left lord mark", Child(CGameClientView::kTagLordMark + 0), At(0.025f, 0.755f)},
      {"right farmer mark", Child(CGameClientView::kTagFarmerMark + 2), At(0.975f, 0.755f)},
      {"one card left", Child(4410), At(0.135f, 0.73f)},
      {"one card right", Child(4411), At(0.87f, 0.73f)},
      {"two cards left", Child(4420), At(0.135f, 0.73f)},
      {"two cards right", Child(4421), At(0.87f, 0.73f)},
      {"start", Button(CGameClientView::kBtnStart), At(0.5f, 0.44f)},
      {"one point", Button(CGameClientView::kBtnOneScore), At(0.25f, 0.44f)},
      {"two points", Button(CGameClientView::kBtnTwoScore), At(0.43f, 0.44f)},
      {"three points", Button(CGameClientView::kBtnThreeScore), At(0.61f, 0.44f)},
      {"no bid", Button(CGameClientView::kBtnGiveUpScore), At(0.79f, 0.44f)},
      {"pass", Button(CGameClientView::kBtnPass), At(0.3f, 0.44f)},
      {"hint", Button(CGameClientView::kBtnHint), At(0.5f, 0.44f)},
      {"play", Button(CGameClientView::kBtnOutCard), At(0.7f, 0.44f)},
      {"continue", Button(CGameClientView::kBtnContinue), At(0.65f, 0.25f)},
      {"change table", Button(CGameClientView::kBtnChangeTable), At(0.65f, 0.25f)},
      {"exit", Button(CGameClientView::kBtnExit), At(0.35f, 0.25f)},
      {"bottom-card box", Child(CGameClientView::kTagBackCardBox), At(0.5f, 0.74f)},
  };
  for (const Case& c : cases) {
    // Stops the whole test, since the next line would go through the null pointer. The name tells
    // which row failed.
    ASSERT_NE(c.node, nullptr) << c.name;
    // The expected place is a float product, so a small tolerance stands in for exact equality.
    EXPECT_NEAR(c.node->getPositionX(), c.at.x, 0.01) << c.name;
    EXPECT_NEAR(c.node->getPositionY(), c.at.y, 0.01) << c.name;
  }
  // The card controls: sheets, reference points, widths, alignment and touch.
  struct Control {
    const char* name;
    CCardControl* control;
    const char* sheet;
    engine::Vec2 at;
    int width;
    enXAlignMode align;
    bool touch;
  };
  // The opponents' rows end where the bottom cards begin.
  constexpr int kSide = CGameClientView::kSideCardsWidth;
  // An opponent's hand and played cards share one place, width and alignment. The left seat grows
  // rightwards from 0.155, the right seat leftwards from 0.845, and only the own hand takes
  // touches.
  const Control controls[] = {
      {"bottom", view->GetBottomControl(), "gamescene/Img_Card_Litle.png", At(0.5f, 0.794f), 960,
       enXCenter, false},
      {"played 0", view->GetPlayedControl(0), "gamescene/Img_Card_Small.png", At(0.155f, 0.8f),
       kSide, enXLeft, false},
      {"played 1", view->GetPlayedControl(1), "gamescene/Img_Card_Small.png", At(0.5f, 0.53f), 700,
       enXCenter, false},
      {"played 2", view->GetPlayedControl(2), "gamescene/Img_Card_Small.png", At(0.845f, 0.8f),
       kSide, enXRight, false},
      {"hand 0", view->GetHandControl(0), "gamescene/Img_Card_Small.png", At(0.155f, 0.8f), kSide,
       enXLeft, false},
      {"hand 2", view->GetHandControl(2), "gamescene/Img_Card_Small.png", At(0.845f, 0.8f), kSide,
       enXRight, false},
      {"own hand", view->GetHandControl(1), "gamescene/Img_Card_Big.png", At(0.5f, 0.32f), 960,
       enXCenter, true},
  };
  for (const Control& c : controls) {
    EXPECT_EQ(c.control->GetCardImage(), c.sheet) << c.name;
    EXPECT_NEAR(c.control->getCneterPos().x, c.at.x, 0.01) << c.name;
    EXPECT_NEAR(c.control->getCneterPos().y, c.at.y, 0.01) << c.name;
    EXPECT_EQ(c.control->getMaxWidth(), c.width) << c.name;
    EXPECT_EQ(c.control->getXAlign(), c.align) << c.name;
    EXPECT_EQ(c.control->getRespone(), c.touch) << c.name;
  }
  // The own hand is the control that reacts to the player, and it must hold this very dialog, so
  // the pointers themselves are compared.
  EXPECT_EQ(view->GetHandControl(1)->GetDlg(), dlg);
  EXPECT_FALSE(view->GetHandControl(0)->isVisible());
  EXPECT_FALSE(view->GetBottomControl()->isVisible());
  int shoot = 0, maxStep = 0, minStep = 0, row = 0;
  // The results come back through the arguments. They start at 0, so the values 35, 60 and 50
  // below can only have been written by this call.
  view->GetBottomControl()->getCardSpace(shoot, maxStep, minStep, row);
  EXPECT_EQ(shoot, 35);
  EXPECT_EQ(maxStep, 60);
  EXPECT_EQ(row, 50);
  // The own number offline, in its colour; the recorder visible at first.
  EXPECT_EQ(view->GetOwnNumberLabel()->getString(), "VMRA");
  EXPECT_EQ(view->GetOwnNumberLabel()->getColor(), (engine::Color3B{2, 216, 222}));
  EXPECT_TRUE(view->GetRecorder()->isVisible());
  EXPECT_EQ(view->GetGoldLabel()->getString(), "100000");
}

TEST_F(ClientViewTest, ClockShowsOnlyInItsRange) {
  struct Case {
    WORD viewChair, seconds, id;
    bool shown;
    engine::Vec2 label;
  };
  // The upper limit depends on the timer: 25 seconds is too much for playing a card, while 30
  // still shows for bidding. The order matters too: 0 seconds and INVALID_CHAIR each follow a row
  // with a visible clock, so they prove that it is taken down again. Hidden rows leave the place
  // empty because it isn't compared.
  const Case cases[] = {
      {1, 25, CGameClientModel::IDI_OUT_CARD, false, {}},
      {1, 20, CGameClientModel::IDI_OUT_CARD, true, At(0.5f, 0.56f)},
      {1, 0, CGameClientModel::IDI_OUT_CARD, false, {}},
      {1, 30, CGameClientModel::IDI_LAND_SCORE, true, At(0.5f, 0.56f)},
      {0, 30, CGameClientModel::IDI_LAND_SCORE, true, At(0.22f, 0.76f)},
      {2, 3, CGameClientModel::IDI_OUT_CARD, true, At(0.78f, 0.76f)},
      {1, 15, CGameClientModel::IDI_START_GAME, true, At(0.5f, 0.23f)},
      {INVALID_CHAIR, 10, CGameClientModel::IDI_LAND_SCORE, false, {}},
  };
  for (const Case& c : cases) {
    view->SetUserTimer(c.viewChair, c.seconds, c.id);
    EXPECT_EQ(view->GetClockLabel()->isVisible(), c.shown) << c.viewChair << " " << c.seconds;
    EXPECT_EQ(view->GetClockBack()->isVisible(), c.shown);
    // A hidden clock has no promised text or place, so the remaining checks would compare it with
    // the empty place of its row.
    if (!c.shown) continue;
    EXPECT_EQ(view->GetClockLabel()->getString(), std::to_string(c.seconds));
    EXPECT_NEAR(view->GetClockLabel()->getPositionY(), c.label.y, 0.01);
    EXPECT_NEAR(view->GetClockLabel()->getPositionX(), c.label.x, 0.01);
    // The clock picture sits 12.8 above its number: for the own seat's card timer the number is at
    // 358.4 and the picture at 371.2.
    EXPECT_NEAR(view->GetClockBack()->getPositionY(), c.label.y + 0.02f * 640, 0.01);
  }
}

TEST_F(ClientViewTest, CountsWarningsMultiplierAndLabels) {
  struct Count {
    BYTE cards;
    bool one, two;
  };
  // The counts fall as they do in play, on the same seat, so each call must also clear the warning
  // of the one before: going from 2 to 1 switches the two-card picture off and the one-card
  // picture on.
  for (const Count& c : {Count{3, false, false}, Count{2, false, true}, Count{1, true, false}}) {
    view->SetCardCount(2, c.cards);
    EXPECT_EQ(view->GetCountLabel(2)->getString(), std::to_string(c.cards));
    // BYTE would be printed as a character, hence the cast to int in the message.
    EXPECT_EQ(Child(4411)->isVisible(), c.one) << int(c.cards);
    EXPECT_EQ(Child(4421)->isVisible(), c.two) << int(c.cards);
    EXPECT_FALSE(Child(4410)->isVisible());
  }
  // INVALID_CHAIR addresses all seats at once. Here it hides the count and the warning that the
  // last round left on the right seat.
  view->SetCardCount(INVALID_CHAIR, 0);
  EXPECT_FALSE(view->GetCountLabel(2)->isVisible());
  EXPECT_FALSE(Child(4411)->isVisible());
  // Multiplier x bid below 6, else 0; the base score only outside server type 0.
  view->SetBomb(4, 100, 3);
  // 4 x 3 = 12. With a bid of 255 further down, the product is dropped and 0 shows.
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "12");
  EXPECT_EQ(view->GetBaseScoreLabel()->getString(), "0");
  view->SetBomb(4, 100, 255);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "0");
  dlg->SetServerType(2);
  // The same base score of 100 as before shows now, because the server type has changed from 0 to
  // 2.
  view->SetBomb(1, 100, 1);
  EXPECT_EQ(view->GetBaseScoreLabel()->getString(), "100");
  // The tag lookup gives a plain node, and the picture name can only be asked of a sprite.
  auto* badge = dynamic_cast<engine::Sprite*>(Child(CGameClientView::kTagRoomBadge));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->pictureName(), "gamescene/server_2.png");
  // Type 2 has just put up a badge, so finding none now proves that the old one is removed even
  // when the new type brings no picture.
  dlg->SetServerType(7);
  EXPECT_EQ(Child(CGameClientView::kTagRoomBadge), nullptr);
  // Labels: a frame per seat, 255 hides one, 0xFFFF all.
  view->SetUserOperate(0, 2);
  view->SetUserOperate(2, 4);
  // OperateFrame gives the shown frame of a seat's label, or -1 when the seat shows none.
  EXPECT_EQ(OperateFrame(0), 2);
  EXPECT_EQ(OperateFrame(2), 4);
  // Seat 2 is checked again afterwards, so that hiding one label can't quietly hide its
  // neighbour's.
  view->SetUserOperate(0, 255);
  EXPECT_EQ(OperateFrame(0), -1);
  EXPECT_EQ(OperateFrame(2), 4);
  view->SetUserOperate(INVALID_CHAIR, 0);
  EXPECT_EQ(OperateFrame(2), -1);
  // Landlord marks and the badge of its played cards.
  view->SetUserStatus(0, true);
  view->SetUserStatus(2, false);
  EXPECT_TRUE(Child(CGameClientView::kTagLordMark + 0)->isVisible());
  EXPECT_TRUE(Child(CGameClientView::kTagFarmerMark + 2)->isVisible());
  // One call drives two places: the mark beside the seat and the landlord flag of that seat's
  // played cards. Both must be reset together, as the checks after INVALID_CHAIR require.
  EXPECT_TRUE(view->GetPlayedControl(0)->getLord());
  view->SetUserStatus(INVALID_CHAIR, false);
  EXPECT_FALSE(Child(CGameClientView::kTagLordMark + 0)->isVisible());
  EXPECT_FALSE(view->GetPlayedControl(0)->getLord());
  // Trustee marks.
  view->SetUserTrustee(INVALID_CHAIR, true);
  // INVALID_CHAIR doesn't mean "clear" here. The flag applies to all three seats, so true switches
  // every mark on, and the call after this loop takes back only the own one.
  for (WORD v = 0; v < 3; v++) EXPECT_TRUE(Child(CGameClientView::kTagTrustee + v)->isVisible());
  view->SetUserTrustee(1, false);
  EXPECT_FALSE(Child(CGameClientView::kTagTrustee + 1)->isVisible());
}

TEST_F(ClientViewTest, RecorderButtonStoresItsVisibility) {
  // The recorder is visible on a fresh table, so one tap hides it.
  Tap(Button(CGameClientView::kBtnRecorder));
  EXPECT_FALSE(view->GetRecorder()->isVisible());
  // Asked first, so that the false read next is known to be a stored value and not the answer for
  // an absent key.
  EXPECT_TRUE(engine::UserDefault::get().hasKey("CardRemberVisible"));
  EXPECT_FALSE(engine::UserDefault::get().getBoolForKey("CardRemberVisible"));
  // A new table reads it.
  TearDown();
  // The table is rebuilt by hand inside the test body. The test framework still calls TearDown
  // after the test, so it runs twice here, and Build has to leave the fixture ready for the second
  // run.
  Build(false);
  EXPECT_TRUE(view->GetRecorder()->isVisible());  // the file was removed with the old table
}

TEST_F(ClientViewTest, MissionPanelShowsTextAndReward) {
  view->PlayMissionStart("Play a bomb", 500, false);
  engine::Node* panel = Child(CGameClientView::kTagMission);
  ASSERT_NE(panel, nullptr);
  EXPECT_NEAR(panel->getPositionX(), 0.71f * 960, 0.01);
  EXPECT_NEAR(panel->getPositionY(), 0.41f * 640, 0.01);
  // The text and the reward are children of the panel, with tags 1 and 2 of its own, so Child(),
  // which searches the view, wouldn't reach them.
  EXPECT_EQ(dynamic_cast<engine::Label*>(panel->getChildByTag(1))->getString(), "Play a bomb");
  EXPECT_EQ(dynamic_cast<engine::Label*>(panel->getChildByTag(2))->getString(), "奖励: 500");
  // The panel is removed, not made invisible, which is why its tag must find nothing afterwards.
  view->HideMission();
  EXPECT_EQ(Child(CGameClientView::kTagMission), nullptr);
  view->PlayMissionFinish(500);
  EXPECT_NE(Child(CGameClientView::kTagMissionFinish), nullptr);
  // The finish picture leaves by itself. It must be there right after the call and gone once 3.1
  // seconds have passed.
  Run(3.1);
  EXPECT_EQ(Child(CGameClientView::kTagMissionFinish), nullptr);
}

// ---- Focus layers ----------------------------------------------------------------------------

TEST_F(ClientViewTest, FocusLayersAndTheirLinks) {
  // A fresh table: top bar (1), start (5) and the hand (10) in the table's group.
  CFocusLayer* top = Layer(CGameClientView::kLayerTop);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(Layer(CGameClientView::kLayerStart), nullptr);
  ASSERT_NE(Layer(CGameClientView::kLayerHand), nullptr);
  // The table's group has Z order 1 as well. KeysPlayTheGameTurn uses that number to tell it from
  // the group of a dialog.
  EXPECT_EQ(top->GetZOrder(), 1);
  // Offline the top bar has no chat item: recorder, options, leave left to right.
  EXPECT_EQ(top->SearchItem(CGameClientView::kItemChat), nullptr);
  // The links are checked in both directions, because left and right are stored separately and one
  // could be wrong while the other works.
  EXPECT_EQ(top->GetItemRightLinkID(CGameClientView::kItemRecorder), CGameClientView::kItemOptions);
  EXPECT_EQ(top->GetItemRightLinkID(CGameClientView::kItemOptions), CGameClientView::kItemLeave);
  EXPECT_EQ(top->GetItemLeftLinkID(CGameClientView::kItemLeave), CGameClientView::kItemOptions);
  // The layers form a vertical chain of top bar, button layer and hand. Each button layer is put
  // in the middle and must be linked from its neighbours as well as to them.
  EXPECT_EQ(top->GetDownLinkID(), CGameClientView::kLayerStart);
  EXPECT_EQ(Layer(CGameClientView::kLayerStart)->GetUpLinkID(), CGameClientView::kLayerTop);
  EXPECT_EQ(Layer(CGameClientView::kLayerHand)->GetUpLinkID(), CGameClientView::kLayerStart);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerStart);
  EXPECT_EQ(FocusedItem(), CGameClientView::kItemStart);
  // Up reaches the top bar, right moves along it, down comes back to start.
  Key(engine::KeyCode::Up);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerTop);
  Key(engine::KeyCode::Right);
  // Only the recorder has options as its right link, so this also proves that Up had landed on the
  // recorder.
  EXPECT_EQ(FocusedItem(), CGameClientView::kItemOptions);
  // The focus icon follows the item.
  EXPECT_TRUE(view->GetFocusIcon()->isVisible());
  Key(engine::KeyCode::Down);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerStart);
  // Enter on start: the start layer goes, the top bar points at the hand (-1 for start).
  Key(engine::KeyCode::Enter);
  // Gives the key press some frames to take effect before the layers are searched again.
  Run(0.1);
  EXPECT_EQ(Layer(CGameClientView::kLayerStart), nullptr);
  // The pointer fetched at the beginning is used again here, so the top layer must outlive the
  // removal of the start layer; only its links change.
  EXPECT_EQ(top->GetDownLinkID(), -1);
  EXPECT_EQ(Layer(CGameClientView::kLayerHand)->GetUpLinkID(), CGameClientView::kLayerTop);
}

TEST_F(ClientViewTest, ButtonLayersSwitchWithTheGame) {
  // Each group of buttons is switched on by a different method with its own arguments, so a row
  // carries the call itself along with the layer and items it should produce.
  struct Case {
    const char* name;
    std::function<void()> on;
    int layer;
    std::vector<int> items;  // left to right
  };
  const Case cases[] = {
      {"bidding",
       [this] { view->ShowBidButtons(true, 0); },
       CGameClientView::kLayerBid,
       {CGameClientView::kItemOneScore, CGameClientView::kItemTwoScore,
        CGameClientView::kItemThreeScore, CGameClientView::kItemGiveUpScore}},
      {"playing",
       [this] { view->ShowPlayButtons(true, true, true); },
       CGameClientView::kLayerPlay,
       {CGameClientView::kItemPass, CGameClientView::kItemHint, CGameClientView::kItemOutCard}},
      {"game end",
       [this] { view->ShowGameEndButtons(true, false); },
       CGameClientView::kLayerEnd,
       {CGameClientView::kItemExit, CGameClientView::kItemContinue}},
  };
  // Takes the start layer away, so the first row begins without a button layer.
  view->ShowStartButton(false, false);
  for (const Case& c : cases) {
    // Nothing switches the previous row's buttons off. Each call has to replace the layer that is
    // up, and the two null checks after the loop verify this for bidding and playing.
    c.on();
    CFocusLayer* layer = Layer(c.layer);
    ASSERT_NE(layer, nullptr) << c.name;
    EXPECT_EQ(layer->GetUpLinkID(), CGameClientView::kLayerTop) << c.name;
    EXPECT_EQ(layer->GetDownLinkID(), CGameClientView::kLayerHand) << c.name;
    EXPECT_EQ(Layer(CGameClientView::kLayerTop)->GetDownLinkID(), c.layer) << c.name;
    // Both outer layers must be relinked to the new one. If they still pointed at the removed
    // layer, Up or Down would lead nowhere.
    EXPECT_EQ(Layer(CGameClientView::kLayerHand)->GetUpLinkID(), c.layer) << c.name;
    EXPECT_EQ(FocusedLayer(), c.layer) << c.name;
    // Compares neighbours, so four items give three pairs. Writing i + 1 < size() instead of i <
    // size() - 1 keeps an empty list from wrapping the unsigned count around.
    for (size_t i = 0; i + 1 < c.items.size(); i++) {
      EXPECT_EQ(layer->GetItemRightLinkID(c.items[i]), c.items[i + 1]) << c.name;
      EXPECT_EQ(layer->GetItemLeftLinkID(c.items[i + 1]), c.items[i]) << c.name;
    }
  }
  // Only one button layer at a time; switching the last off selects the hand.
  EXPECT_EQ(Layer(CGameClientView::kLayerBid), nullptr);
  EXPECT_EQ(Layer(CGameClientView::kLayerPlay), nullptr);
  view->ShowGameEndButtons(false, false);
  EXPECT_EQ(Layer(CGameClientView::kLayerEnd), nullptr);
  // With no button layer left, the down link is -1 after the game-end buttons but names the hand
  // after the play buttons below. Keep the two cases apart when changing how layers are taken
  // down.
  EXPECT_EQ(Layer(CGameClientView::kLayerTop)->GetDownLinkID(), -1);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerHand);
  view->ShowPlayButtons(true, false, false);
  view->ShowPlayButtons(false);
  EXPECT_EQ(Layer(CGameClientView::kLayerTop)->GetDownLinkID(), CGameClientView::kLayerHand);
}

TEST_F(ClientViewTest, KeysPlayTheGameTurn) {
  // Bidding by keys: only the enabled buttons take the focus.
  view->ShowStartButton(false, false);
  view->ShowBidButtons(true, 1);
  // With a bid of 1 already made, one point is no longer on offer. Its item is missing from the
  // layer, so the focus starts at two points.
  EXPECT_EQ(Layer(CGameClientView::kLayerBid)->SearchItem(CGameClientView::kItemOneScore), nullptr);
  EXPECT_EQ(FocusedItem(), CGameClientView::kItemTwoScore);
  // Down reaches the hand's cards, up comes back.
  view->GetHandControl(1)->setCardData(std::vector<BYTE>{0x01, 0x02, 0x03}.data(), 3);
  // Walks the links that ButtonLayersSwitchWithTheGame only compares: bidding to hand, back to
  // bidding, then on to the top bar.
  Key(engine::KeyCode::Down);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerHand);
  Key(engine::KeyCode::Up);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerBid);
  Key(engine::KeyCode::Up);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerTop);
  // Enter on the recorder item toggles it and stores the choice.
  while (FocusedItem() != CGameClientView::kItemRecorder) Key(engine::KeyCode::Left);
  // The loop above ends on the recorder wherever the focus entered the top bar, provided the left
  // links lead there. A broken link would keep it turning, not fail a check.
  Key(engine::KeyCode::Enter);
  EXPECT_FALSE(view->GetRecorder()->isVisible());
  // The same setting as after a tap, so keys and touch must share the code that stores it.
  EXPECT_FALSE(engine::UserDefault::get().getBoolForKey("CardRemberVisible"));
  // Enter on options opens the dialog, whose group takes the keys; back closes it and
  // does not ask to leave.
  Key(engine::KeyCode::Right);
  Key(engine::KeyCode::Enter);
  Run(0.1);
  ASSERT_NE(Child(CGameClientView::kTagOptions), nullptr);
  // The dialog's group is recognised by not having the Z order of the table's group.
  EXPECT_NE(CFocusMain::GetInstance()->GetCurManager()->GetZOrder(), 1);
  Key(engine::KeyCode::Back);
  Run(0.1);
  // Back must be used up by the dialog on top. If it also reached the table, the question about
  // leaving would appear on dlg.
  EXPECT_EQ(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->GetCurManager()->GetZOrder(), 1);
}

TEST_F(ClientViewTest, ChatOpensOfflineAndSendsNothing) {
  // Offline the chat has no focus item, yet its button still answers a tap.
  Tap(Button(CGameClientView::kBtnChat));
  Run(0.1);
  engine::RefPtr<Chat> chat;  // held: the panel frees itself when it closes
  // The panel is searched by its type among the view's children, and the counted pointer is filled
  // while the panel is still open.
  for (const auto& child : view->getChildren()) {
    if (auto* c = dynamic_cast<Chat*>(child.get())) chat = c;
  }
  ASSERT_NE(chat, nullptr);
  chat->ChoosePhrase(3);
  Run(0.1);
  // Reading this is possible only because of the counted pointer: the view has let go of the panel
  // by now.
  EXPECT_TRUE(chat->IsClosed());
  EXPECT_EQ(table->GetQueueCount(), 0);
}

TEST_F(ClientViewTest, SeatFrameOpensThePlayerCard) {
  // Entry 0 reaches the card unchanged, as 3. Entry 3 is turned into a rank, so 20000 arrives as
  // 5.
  g_GlobalUnits.m_GlobalUserData.lHonorData[0] = 3;
  g_GlobalUnits.m_GlobalUserData.lHonorData[3] = 20000;
  Tap(Child(CGameClientView::kTagSeatFrame + 1));
  auto* card = dynamic_cast<CIdCard*>(Child(CGameClientView::kTagPlayerCard));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getZOrder(), 111);
  EXPECT_EQ(card->GetInfo().cbIsSelf, 1);
  EXPECT_EQ(card->GetInfo().lGold, 100000);
  EXPECT_EQ(card->GetInfo().lHonor[0], 3);
  EXPECT_EQ(card->GetInfo().lHonor[3], 5);
  EXPECT_EQ(std::string(card->GetInfo().szNickName), txt::DLG_LOCAL_NAME_0);
  view->HideOneInfo();
  // An opponent's card: the seat's local record (chair 2 sits left offline).
  view->ShowOneInfo(0);
  // Looked up again, because the earlier pointer belongs to the card that was just hidden.
  card = dynamic_cast<CIdCard*>(Child(CGameClientView::kTagPlayerCard));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetInfo().cbIsSelf, 0);
  EXPECT_EQ(std::string(card->GetInfo().szNickName), txt::DLG_LOCAL_NAME_2);
  // Any game button closes it.
  view->OnButton(CGameClientView::kBtnSort);
  EXPECT_EQ(Child(CGameClientView::kTagPlayerCard), nullptr);
  // These globals outlive the fixture, so they go back to 0 before other tests read them.
  g_GlobalUnits.m_GlobalUserData.lHonorData[0] = 0;
  g_GlobalUnits.m_GlobalUserData.lHonorData[3] = 0;
}

TEST_F(ClientViewTest, WithoutServicesNoPlayerCardOpens) {
  IClientServices::Install(nullptr);
  Tap(Child(CGameClientView::kTagSeatFrame + 1));
  EXPECT_EQ(Child(CGameClientView::kTagPlayerCard), nullptr);
  CClientServices::Install();
  // The same tap on the same table works once services are installed again, so they are looked up
  // when the card is opened and not remembered from set-up.
  Tap(Child(CGameClientView::kTagSeatFrame + 1));
  EXPECT_NE(dynamic_cast<CIdCard*>(Child(CGameClientView::kTagPlayerCard)), nullptr);
}

// HonourRank is static and needs no table, hence a plain test without the fixture.
TEST(ClientViewHonour, RankCountsTheThresholdsReached) {
  // The values come in pairs around a threshold: 1999 is still rank 1 and 2000 is rank 2, 999999
  // is 9 and 1000000 is 10. The largest 32-bit value stays at 10, which would fail if it were
  // treated as negative.
  const std::pair<std::uint32_t, int> cases[] = {{0, 0},      {1, 1},        {1999, 1},
                                                 {2000, 2},   {99999, 6},    {100000, 7},
                                                 {999999, 9}, {1000000, 10}, {0xFFFFFFFFu, 10}};
  for (auto [value, rank] : cases) EXPECT_EQ(CGameClientView::HonourRank(value), rank) << value;
}

}  // namespace
