// The table chat on the virtual clock: the panel's layout and focus layer 10086, choosing a
// phrase by touch and by remote, closing, the modal touch rule, and the bubble with its
// timing and voice (recording sound backend). Also an offscreen picture of the panel over
// the table with the hand, the recorder and a bubble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/CardControl.h"
#include "client/CardRember.h"
#include "client/Chat.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/Screenshot.h"

namespace {

// The view's side: every phrase handed on.
class RecordingOwner : public IChatOwner {
 public:
  void OnChat(BYTE cbPhraseIndex) override { phrases.push_back(cbPhraseIndex); }
  std::vector<int> phrases;
};

// A full-screen layer below the panel that counts the touches reaching it.
class Below : public engine::Layer {
 public:
  Below() { setTouchEnabled(true); }
  bool onTouchBegan(engine::Touch*) override {
    ++began;
    return true;
  }
  int began = 0;
};

// The table screen's focus layer below the dialog: records its focus events.
class TableFocus : public CFocusCallBack {
 public:
  void OnFocusEvent(enFocusEvent event, engine::Node*, int) override { events.push_back(event); }
  std::vector<int> events;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ClientChatTest : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_NE(dynamic_cast<engine::RecordingSound*>(&engine::Audio::get().backend()), nullptr);
    // The table's own focus group below.
    tableNode = engine::Node::create();
    scene->addChild(tableNode);
    CFocusLayer* table = CFocusLayer::create(&tableFocus);
    ASSERT_EQ(CFocusMain::GetInstance()->AddFocusLayer(table, 1, 1), 1);
    table->AddItem(tableNode, 15);
  }
  void TearDown() override {
    CFocusMain::GetInstance()->DelAll();
    opened.clear();
    tableNode = nullptr;
    SceneTest::TearDown();
  }
  Chat* OpenChat() {
    engine::RefPtr<Chat> chat = Chat::create(&owner);
    scene->addChild(chat, Chat::kZOrder);
    tableFocus.events.clear();
    opened.push_back(chat);  // held, so a closed panel can still be asked
    return chat.get();
  }
  static bool InScene(engine::Node* parent, engine::Node* child) {
    for (const auto& c : parent->getChildren())
      if (c.get() == child) return true;
    return false;
  }

  engine::RefPtr<engine::Node> tableNode;
  TableFocus tableFocus;
  RecordingOwner owner;
  std::vector<engine::RefPtr<Chat>> opened;
};

// ---- Panel ----------------------------------------------------------------------------

TEST_F(ClientChatTest, LayoutOfThePanel) {
  Chat* chat = OpenChat();
  auto* bg = dynamic_cast<engine::Sprite*>(chat->getChildByTag(Chat::kTagBackground));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->pictureName(), "Chat/dhb.png");
  EXPECT_EQ(bg->getPosition(), engine::Vec2(480, 320));
  for (int n = 1; n <= Chat::kPhraseCount; ++n) {
    SCOPED_TRACE(n);
    engine::Sprite* phrase = chat->GetPhrase(n);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(chat->getChildByTag(n), phrase);
    EXPECT_EQ(phrase->pictureName(), "Chat/Chat_1_" + std::to_string(n) + ".png");
    const float height = phrase->getContentSize().height;  // 50
    EXPECT_FLOAT_EQ(phrase->getPositionX(), (n % 2 == 1 ? 0.28f : 0.72f) * 960);
    EXPECT_FLOAT_EQ(phrase->getPositionY(), 0.735f * 640 - ((n - 1) / 2) * 1.075f * height);
  }
  EXPECT_EQ(chat->GetPhrase(0), nullptr);
  EXPECT_EQ(chat->GetPhrase(13), nullptr);
  engine::MenuItem* back = chat->GetBackButton();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getPosition(), engine::Vec2(0.89f * 960, 0.865f * 640));
  auto* backImage = dynamic_cast<engine::MenuItemSprite*>(back);
  ASSERT_NE(backImage, nullptr);
  EXPECT_EQ(dynamic_cast<engine::Sprite*>(backImage->getNormalImage())->pictureName(),
            "LuckTurn/get_back_n.png");
  EXPECT_EQ(dynamic_cast<engine::Sprite*>(backImage->getSelectedImage())->pictureName(),
            "LuckTurn/get_back_s.png");
}

TEST_F(ClientChatTest, FocusLayerAndItsLinks) {
  Chat* chat = OpenChat();
  CFocusMain* root = CFocusMain::GetInstance();
  CFocusLayer* layer = root->Search(Chat::kFocusGroup);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(root->GetCurManager()->GetZOrder(), Chat::kFocusGroup);
  EXPECT_EQ(layer->GetItems().size(), 13u);
  ASSERT_NE(root->GetFocusItem(), nullptr);
  EXPECT_EQ(root->GetFocusItem()->nID, Chat::kItemBack);
  EXPECT_TRUE(chat->GetFocusIcon()->isVisible());
  // The table below lost the focus to the dialog.
  EXPECT_EQ(layer->SearchItem(Chat::kItemBack)->pNode, chat->GetBackButton());
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(layer->SearchItem(9 + n)->pNode, chat->GetPhrase(n)) << n;

  // Walks: arrows from the back button through the two columns (items 10 + n - 1).
  struct Walk {
    const char* name;
    std::vector<int> keys;
    int item;
  };
  const Walk walks[] = {
      {"down from back", {kFocusKeyDown}, 11},
      {"across to the left column", {kFocusKeyDown, kFocusKeyLeft}, 10},
      {"no wrap on the left", {kFocusKeyDown, kFocusKeyLeft, kFocusKeyLeft}, 10},
      {"down the left column", {kFocusKeyDown, kFocusKeyLeft, kFocusKeyDown, kFocusKeyDown}, 14},
      {"to the bottom and no further",
       {kFocusKeyDown, kFocusKeyDown, kFocusKeyDown, kFocusKeyDown, kFocusKeyDown, kFocusKeyDown,
        kFocusKeyDown},
       21},
      {"up from the top row to back", {kFocusKeyDown, kFocusKeyLeft, kFocusKeyUp}, 1},
      {"right across", {kFocusKeyDown, kFocusKeyLeft, kFocusKeyDown, kFocusKeyRight}, 13},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    layer->SetSelect(Chat::kItemBack);
    for (int key : w.keys) root->keyArrowClicked(key);
    ASSERT_NE(root->GetFocusItem(), nullptr);
    EXPECT_EQ(root->GetFocusItem()->nID, w.item);
    EXPECT_EQ(root->Search(Chat::kFocusGroup), layer);
  }
  // The hand just right of the focused phrase, clear of its text.
  const engine::Rect box = chat->GetPhrase(4)->boundingBox();
  layer->SetSelect(13);
  EXPECT_TRUE(chat->GetFocusIcon()->isVisible());
  EXPECT_EQ(chat->GetFocusIcon()->getPosition(),
            engine::Vec2(box.maxX() + 2, box.origin.y + box.size.height / 2 + 10));
  root->keyArrowClicked(kFocusKeyUp);
  root->keyArrowClicked(kFocusKeyUp);
  EXPECT_EQ(root->GetFocusItem()->nID, Chat::kItemBack);
  EXPECT_LE(chat->GetFocusIcon()->getPositionX() + 48, 960);
}

TEST_F(ClientChatTest, ChoosingAPhraseByTouchOrRemote) {
  struct Case {
    const char* name;
    int phrase;  // chosen by touch; 0: by the remote instead
  };
  for (const Case& c : {Case{"touch on 5", 5}, Case{"touch on 12", 12}, Case{"remote on 3", 0}}) {
    SCOPED_TRACE(c.name);
    owner.phrases.clear();
    Chat* chat = OpenChat();
    int expected = c.phrase;
    if (c.phrase) {
      Tap(chat->GetPhrase(c.phrase)->getPosition());
    } else {
      CFocusMain* root = CFocusMain::GetInstance();
      root->keyArrowClicked(kFocusKeyDown);  // phrase 2
      root->keyArrowClicked(kFocusKeyLeft);  // phrase 1
      root->keyArrowClicked(kFocusKeyDown);  // phrase 3
      root->keyEnterClicked();
      expected = 3;
    }
    EXPECT_EQ(owner.phrases, std::vector<int>{expected});
    EXPECT_TRUE(chat->IsClosed());
    EXPECT_FALSE(InScene(scene, chat));
    CFocusMain* root = CFocusMain::GetInstance();
    EXPECT_EQ(root->Search(Chat::kFocusGroup), nullptr);
    // The table's group has the focus again.
    EXPECT_EQ(root->GetCurManager()->GetZOrder(), 1);
    EXPECT_EQ(tableFocus.events, std::vector<int>{enFocusIn});
    EXPECT_TRUE(root->CheckInvariants());
    director->advance(0.1);
  }
}

TEST_F(ClientChatTest, ClosingWithoutAPhrase) {
  struct Case {
    const char* name;
    int how;  // 0 back button tapped, 1 enter on the back item, 2 back key, 3 removed by the owner
  };
  for (const Case& c : {Case{"back button", 0}, Case{"enter on back", 1}, Case{"back key", 2},
                        Case{"owner removes it", 3}}) {
    SCOPED_TRACE(c.name);
    Chat* chat = OpenChat();
    if (c.how == 0) Tap(chat->GetBackButton()->getPosition());
    if (c.how == 1) CFocusMain::GetInstance()->keyEnterClicked();
    if (c.how == 2) {
      director->injectKey(engine::KeyCode::Back);
      director->advance(0.02);
    }
    if (c.how == 3) chat->removeFromParent();
    EXPECT_FALSE(InScene(scene, chat));
    EXPECT_EQ(CFocusMain::GetInstance()->Search(Chat::kFocusGroup), nullptr);
    EXPECT_NE(CFocusMain::GetInstance()->Search(1), nullptr);
    EXPECT_TRUE(owner.phrases.empty());
    director->advance(0.1);
  }
}

// A key listener of the table, registered before the panel: what it sees on back.
class TableKeys : public engine::Layer {
 public:
  TableKeys() { setKeypadEnabled(true); }
  void keyBackClicked() override {
    CFocusLayerManager* current = CFocusMain::GetInstance()->GetCurManager();
    seenGroups.push_back(current ? current->GetZOrder() : -1);
  }
  std::vector<int> seenGroups;
};

TEST_F(ClientChatTest, BackKeyIsTheDialogsWhileItIsOpen) {
  engine::RefPtr<TableKeys> table = new TableKeys();
  scene->addChild(table, 0);
  Chat* chat = OpenChat();
  director->injectKey(engine::KeyCode::Back);
  director->injectKey(engine::KeyCode::Back);  // a second press before the frame
  // The table heard it while the panel's group was current, so it can leave it alone.
  EXPECT_EQ(table->seenGroups, (std::vector<int>{Chat::kFocusGroup, Chat::kFocusGroup}));
  director->advance(0.02);
  EXPECT_TRUE(chat->IsClosed());
  EXPECT_FALSE(InScene(scene, chat));
  EXPECT_EQ(CFocusMain::GetInstance()->GetCurManager()->GetZOrder(), 1);
  director->injectKey(engine::KeyCode::Back);
  EXPECT_EQ(table->seenGroups.back(), 1);
}

TEST_F(ClientChatTest, TouchesArePanelOnlyAndPressedPhraseShrinks) {
  engine::RefPtr<Below> below = new Below();
  scene->addChild(below, 0);
  engine::RefPtr<CCardControl> hand = CCardControl::CreateCardCtl("gamescene/Img_Card_Big.png");
  const BYTE cards[] = {0x03, 0x04, 0x05};
  hand->setCenterPos({480, 204.8f});
  hand->setCardData(cards, 3);
  scene->addChild(hand, 1);
  Chat* chat = OpenChat();

  // Began on phrase 3, moved onto 4, then off every phrase, released outside: nothing.
  director->injectTouchBegan(chat->GetPhrase(3)->getPosition());
  EXPECT_FLOAT_EQ(chat->GetPhrase(3)->getScale(), 0.9f);
  director->injectTouchMoved(chat->GetPhrase(4)->getPosition());
  for (int n = 1; n <= 12; ++n)
    EXPECT_FLOAT_EQ(chat->GetPhrase(n)->getScale(), n == 4 ? 0.9f : 1.0f) << n;
  director->injectTouchMoved({20, 20});
  for (int n = 1; n <= 12; ++n) EXPECT_FLOAT_EQ(chat->GetPhrase(n)->getScale(), 1.0f) << n;
  director->injectTouchEnded({20, 20});
  EXPECT_FALSE(chat->IsClosed());
  EXPECT_TRUE(owner.phrases.empty());

  // Nothing below the open panel gets a touch: not the table, not the cards.
  Tap({20, 20});
  Tap(hand->GetItem(1)->getPosition() + engine::Vec2(10, 40));
  EXPECT_EQ(below->began, 0);
  EXPECT_FALSE(hand->GetItem(1)->IsPop());
  EXPECT_FALSE(chat->IsClosed());

  // A phrase chosen: the panel goes and the cards take touches again.
  Tap(chat->GetPhrase(7)->getPosition());
  EXPECT_EQ(owner.phrases, std::vector<int>{7});
  Tap(hand->GetItem(1)->getPosition() + engine::Vec2(10, 40));
  EXPECT_TRUE(hand->GetItem(1)->IsPop());
}

// ---- Bubble ---------------------------------------------------------------------------

TEST_F(ClientChatTest, BubbleStaysFourSecondsThenFades) {
  engine::UserDefault::get().setBoolForKey("isEffect", true);
  engine::RefPtr<CChatBubble> bubble = CChatBubble::create();
  scene->addChild(bubble, 50);
  EXPECT_FALSE(bubble->isVisible());

  ASSERT_TRUE(bubble->ShowChat(0, 3));
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_EQ(bubble->pictureName(), "Chat/Bubble_Chat_3.png");
  EXPECT_EQ(bubble->getPosition(), engine::Vec2(0.35f * 960, 0.74f * 640));
  ASSERT_EQ(sound().effectsPlayed().size(), 1u);
  EXPECT_TRUE(EndsWith(sound().effectsPlayed()[0], "PhraseDub/dub_0_3.mp3"));

  director->advance(3.9);
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_EQ(bubble->getOpacity(), 255);
  director->advance(0.5);  // 4.4 s: fading
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_LT(bubble->getOpacity(), 255);
  EXPECT_GT(bubble->getOpacity(), 0);
  director->advance(0.5);  // 4.9 s: gone
  EXPECT_FALSE(bubble->isVisible());
}

TEST_F(ClientChatTest, SecondChatReplacesTheBubbleWithTheFullTime) {
  engine::UserDefault::get().setBoolForKey("isEffect", true);
  engine::RefPtr<CChatBubble> bubble = CChatBubble::create();
  scene->addChild(bubble, 50);
  ASSERT_TRUE(bubble->ShowChat(0, 3));
  director->advance(2.0);
  ASSERT_TRUE(bubble->ShowChat(2, 9));
  EXPECT_EQ(bubble->pictureName(), "Chat/Bubble_Chat_9.png");
  EXPECT_EQ(bubble->getPosition(), engine::Vec2(0.66f * 960, 0.74f * 640));
  director->advance(3.5);  // 5.5 s after the first, 3.5 s after the second
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_EQ(bubble->getOpacity(), 255);
  // A chat during the fade shows at full opacity again.
  director->advance(0.8);
  EXPECT_LT(bubble->getOpacity(), 255);
  ASSERT_TRUE(bubble->ShowChat(1, 1));
  EXPECT_EQ(bubble->getOpacity(), 255);
  EXPECT_EQ(bubble->getPosition(), engine::Vec2(0.35f * 960, 0.41f * 640));
  director->advance(4.9);
  EXPECT_FALSE(bubble->isVisible());
  EXPECT_EQ(sound().effectsPlayed().size(), 3u);
}

TEST_F(ClientChatTest, BubbleIndexesAndTheEffectFlag) {
  engine::RefPtr<CChatBubble> bubble = CChatBubble::create();
  scene->addChild(bubble, 50);
  struct Case {
    const char* name;
    bool effect;
    uint16_t chair;
    int phrase;
    bool shown;
    const char* voice;  // "" none
  };
  const Case cases[] = {
      {"free text from another client", true, 2, 0, true, "PhraseDub/dub_0_0.mp3"},
      {"last phrase", true, 0, 12, true, "PhraseDub/dub_0_12.mp3"},
      {"effects off", false, 0, 4, true, ""},
      {"index past the phrases", true, 0, 13, false, ""},
      {"negative index", true, 0, -1, false, ""},
      {"chair outside the table", true, 3, 4, false, ""},
      {"no chair", true, 0xFFFF, 4, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bubble->setVisible(false);
    sound().clear();
    engine::UserDefault::get().setBoolForKey("isEffect", c.effect);
    EXPECT_EQ(bubble->ShowChat(c.chair, c.phrase), c.shown);
    EXPECT_EQ(bubble->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(bubble->pictureName(), "Chat/Bubble_Chat_" + std::to_string(c.phrase) + ".png");
    }
    const std::vector<std::string> played = sound().effectsPlayed();
    if (*c.voice) {
      ASSERT_EQ(played.size(), 1u);
      EXPECT_TRUE(EndsWith(played[0], c.voice)) << played[0];
    } else {
      EXPECT_TRUE(played.empty());
    }
  }
}

TEST_F(ClientChatTest, ChoosingAPhraseShowsNothingAtTheTable) {
  // Offline the owner sends nothing: nothing comes back, so no bubble and no voice.
  engine::UserDefault::get().setBoolForKey("isEffect", true);
  engine::RefPtr<CChatBubble> bubble = CChatBubble::create();
  scene->addChild(bubble, 50);
  Chat* chat = OpenChat();
  Tap(chat->GetPhrase(6)->getPosition());
  director->advance(0.5);
  EXPECT_TRUE(chat->IsClosed());
  EXPECT_EQ(owner.phrases, std::vector<int>{6});
  EXPECT_FALSE(bubble->isVisible());
  EXPECT_EQ(bubble->GetPhrase(), -1);
  EXPECT_TRUE(sound().effectsPlayed().empty());
}

// ---- Offscreen picture ----------------------------------------------------------------

// The chat panel open over the table (hand, recorder, a bubble at the left seat), drawn by
// the real SDL2 renderer offscreen and saved as chat_panel.png; and the table after the
// panel closed, with the recorder after a rocket, as recorder_bubble.png.
class ClientChatScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
  }

  ddztest::Screenshot shot{*this};
};

TEST_F(ClientChatScreenshot, PanelOverTheTable) {
  engine::RefPtr<engine::Sprite> felt = engine::Sprite::create("Img_Wnd_BK.jpg");
  felt->setPosition(480, 320);
  scene->addChild(felt, -1);
  const BYTE hand[17] = {0x4F, 0x02, 0x12, 0x01, 0x2D, 0x0C, 0x1C, 0x3B, 0x0A,
                         0x1A, 0x29, 0x09, 0x08, 0x38, 0x17, 0x06, 0x03};
  engine::RefPtr<CCardControl> own = CCardControl::CreateCardCtl("gamescene/Img_Card_Big.png");
  own->setCenterPos({480, 204.8f});
  own->setCardData(hand, 17);
  scene->addChild(own, 2);
  engine::RefPtr<CCardRember> recorder = CCardRember::create();
  scene->addChild(recorder, 5);
  const BYTE rocket[2] = {0x4F, 0x4E};
  const BYTE twos[4] = {0x02, 0x12, 0x22, 0x32};
  recorder->SetOutCard(rocket, 2);
  recorder->SetOutCard(twos, 4);
  engine::RefPtr<CChatBubble> bubble = CChatBubble::create();
  scene->addChild(bubble, 50);
  bubble->ShowChat(0, 2);

  RecordingOwner owner;
  engine::RefPtr<Chat> chat = Chat::create(&owner);
  scene->addChild(chat, Chat::kZOrder);
  AdvanceSeconds(0.1);
  CFocusMain::GetInstance()->keyArrowClicked(kFocusKeyDown);
  CFocusMain::GetInstance()->keyArrowClicked(kFocusKeyLeft);
  director->injectTouchBegan(chat->GetPhrase(6)->getPosition());  // pressed, not released
  AdvanceSeconds(0.1);
  ASSERT_TRUE(shot.Save("chat_panel.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  director->injectTouchEnded(chat->GetPhrase(6)->getPosition());
  EXPECT_EQ(owner.phrases, std::vector<int>{6});
  AdvanceSeconds(0.1);
  ASSERT_TRUE(shot.Save("recorder_bubble.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

}  // namespace
