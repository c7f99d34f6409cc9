/*
 * Shows a player's card over its parent and lets the owner choose another head picture. SetInfo
 * stores the data, the first onEnter cleans it and builds the children, and Refresh writes the
 * figures into them, again when the logon server's reply has replaced some. ChangeHead is a child
 * layer of the card that hands the choice back through SetFace and SendChangeHead, then removes
 * itself. Heads are counted in two ways: wHeadIndex runs from 0 to 4, while faces, meaning button
 * tags, picture numbers and the value sent, run from 1 to 5.
 */
#include "services/IdCard.h"

#include <cstdio>
#include <string>

#include "services/ServiceLink.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

constexpr const char* kCardPicture = "IdCard/grzxb.png";
constexpr const char* kFont = "TrebuchetMS";
constexpr float kValueFontSize = 18;
// GetHonorRank counts the entries reached, so the length of this table is also the highest rank.
constexpr uint32_t kHonorThresholds[] = {1,     2000,   5000,   10000,  20000,
                                         50000, 100000, 200000, 500000, 1000000};

// The pattern must hold exactly one %d; a result over 63 characters is cut.
std::string Numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof(name), pattern, n);
  return name;
}

// The person picture of a head index; an index above 4 is taken as 0.
std::string PersonPicture(int headIndex) {
  // Pictures are numbered from 1: index 3 gives person_4.png, and 9 gives person_1.png.
  return Numbered("IdCard/person_%d.png", (headIndex >= 0 && headIndex <= 4 ? headIndex : 0) + 1);
}

engine::RefPtr<engine::Label> LeftLabel(const std::string& text, float size, engine::Vec2 at) {
  engine::RefPtr<engine::Label> label =
      engine::Label::create(text, kFont, size, 0, engine::TextAlign::Left);
  label->setAnchorPoint({0, 0.5f});
  label->setPosition(at);
  return label;
}

}  // namespace

// Each comparison adds 0 or 1. A value of 0 has rank 0, 6000 has rank 3 (it reaches 1, 2000 and
// 5000), and 1000000 or more has rank 10.
int GetHonorRank(uint32_t dwValue) {
  int rank = 0;
  for (uint32_t threshold : kHonorThresholds) rank += dwValue >= threshold;
  return rank;
}

// ---- CIdCard --------------------------------------------------------------------------------

engine::RefPtr<CIdCard> CIdCard::create() { return new CIdCard(); }

CIdCard* CIdCard::ShowOn(engine::Node* parent, const Person_CIdCard_Info& info, int z, int tag) {
  if (parent == nullptr) return nullptr;
  engine::RefPtr<CIdCard> card = create();
  // Set before addChild, because entering the scene builds the card from m_Info.
  card->SetInfo(info);
  parent->addChild(card, z, tag);
  // The plain pointer is valid only while the tree holds the card, since the local reference ends
  // here.
  return card.get();
}

// Only -1 gives an empty text. DataInit turns it into 0 before the first build, so it can appear
// only through a later SetInfo or a server reply.
std::string CIdCard::CountText(int32_t value) {
  if (value == -1) return {};
  return Numbered("%d", value);
}

std::string CIdCard::RateText(int32_t won, int32_t lost) {
  // A negative count is unknown: no rate rather than a negative one.
  if (won < 0 || lost < 0) return {};
  // Summed in 64 bits, as two large 32-bit counts could overflow. Without games there is no rate,
  // which also avoids dividing by zero; 3 won and 1 lost give "75.00%".
  const int64_t games = static_cast<int64_t>(won) + lost;
  if (games == 0) return {};
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f%%", 100.0 * won / static_cast<double>(games));
  return text;
}

// Before the build this only stores the data. On a built card the name is written here because
// Refresh does not touch it.
void CIdCard::SetInfo(const Person_CIdCard_Info& info) {
  m_Info = info;
  wire::TerminateField(m_Info.szNickName);
  if (m_bBuilt) {
    if (engine::Label* name = GetLabel(kTagName))
      name->setString(GbToDisplay(wire::FieldText(m_Info.szNickName)));
    Refresh();
  }
}

// Runs once, just before Build, so the card first shows 0 for negative counts and honors.
void CIdCard::DataInit() {
  if (m_Info.lWinCount < 0) m_Info.lWinCount = 0;
  if (m_Info.lLoseCount < 0) m_Info.lLoseCount = 0;
  for (int32_t& honor : m_Info.lHonor)
    if (honor < 0) honor = 0;
}

void CIdCard::onEnter() {
  engine::Layer::onEnter();
  if (m_bBuilt) return;
  DataInit();
  Build();
  // m_bQueried limits the card to one query. The loading layer stays up until a status event or a
  // complete reply removes it.
  if (m_bQuery && !m_bQueried) {
    // The own card's figures come from the logon server.
    m_bQueried = true;
    engine::RefPtr<CLayerLoading> loading = CLayerLoading::create();
    addChild(loading, CLayerLoading::kZOrder, CLayerLoading::kTag);
    CMD_GP_IdCardQuery query{};
    query.wKindID = kIdCardGameKind;
    query.dwUserID = g_GlobalUnits.m_GlobalUserData.dwUserID;
    IServiceLink& link = GetServiceLink();
    link.ConnectLogon(this);
    link.Send(MDM_GP_ID_CARD, SUB_GP_ID_CARD, &query, sizeof(query));
  }
}

void CIdCard::onExit() {
  // The link keeps a plain pointer to this card as handler, so it must be released before the card
  // can be destroyed. With CFacadeServiceLink, a card that is not the current handler leaves the
  // connection as it is.
  GetServiceLink().KillHandler(this);
  engine::Layer::onExit();
}

void CIdCard::Build() {
  // Set first, because the Refresh at the end of this method returns at once while the flag is
  // false.
  m_bBuilt = true;
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);

  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::create(kCardPicture);
  bg->setPosition(win.width / 2, win.height / 2);
  addChild(bg);
  m_pBackground = bg;
  // The elements are children of the background, so their positions below are fractions of its
  // size, not of the window.
  const float W = bg->getContentSize().width, H = bg->getContentSize().height;
  // Read once for the button state and the hint; menuHeadCallback checks cbIsSelf again at each
  // press.
  const bool self = m_Info.cbIsSelf == 1;

  // 1. Menu: the head button (own card only) with the person picture, the close button.
  // Items call back through lambdas: an item holding the card as its target would keep the
  // card (its own ancestor) alive forever.
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  menu->setContentSize({W, H});
  bg->addChild(menu, 1, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> head =
      engine::MenuItemImage::create("IdCard/Head_n.png", "IdCard/Head_s.png", "",
                                    [this](engine::Object* sender) { menuHeadCallback(sender); });
  head->setPosition(0.22f * W, 0.5f * H);
  head->setEnabled(self);
  menu->addChild(head, 0, kTagHeadButton);
  m_pHeadButton = head;
  engine::RefPtr<engine::Sprite> person = engine::Sprite::create(PersonPicture(m_Info.wHeadIndex));
  person->setPosition(head->getContentSize().width / 2, head->getContentSize().height / 2);
  head->addChild(person, 1, kTagPerson);
  m_pPerson = person;
  engine::RefPtr<engine::MenuItemImage> close =
      engine::MenuItemImage::create("LuckTurn/get_back_n.png", "LuckTurn/get_back_s.png", "",
                                    [this](engine::Object* sender) { menuCloseCallback(sender); });
  // Half the button's size plus a margin puts its right edge 10 units and its top edge 8 units
  // inside the card.
  close->setPosition(W - 0.5f * close->getContentSize().width - 10,
                     H - 0.5f * close->getContentSize().height - 8);
  menu->addChild(close, 0, kTagClose);
  m_pCloseButton = close;
  if (self) {
    engine::RefPtr<engine::Label> hint =
        engine::Label::create(GbToDisplay(txt::IDCARD_CHANGE_HEAD_HINT), kFont, 15);
    hint->setPosition(0.22f * W, 0.5f * H - 0.5f * head->getContentSize().height - 14);
    hint->setColor({255, 230, 160});
    bg->addChild(hint, 2, kTagHint);
  }

  // 2. Name, then the figures with their captions.
  engine::RefPtr<engine::Label> name = engine::Label::create(
      GbToDisplay(wire::FieldText(m_Info.szNickName)), kFont, 21, 200, engine::TextAlign::Left);
  name->setAnchorPoint({0, 0.5f});
  name->setPosition(0.42f * W, 0.82f * H);
  name->setColor({255, 230, 160});
  bg->addChild(name, 2, kTagName);
  struct Row {
    const char* caption;
    float x, y;
    int tag;
  };
  // Two columns, at 0.42 and 0.68 of the width. The tag in each row is the one Refresh uses to
  // find the value label.
  const Row rows[] = {
      {txt::IDCARD_CAPTION_TITLE, 0.42f, 0.71f, kTagTitle},
      {txt::IDCARD_CAPTION_SCORE, 0.42f, 0.61f, kTagScore},
      {txt::IDCARD_CAPTION_GOLD, 0.68f, 0.61f, kTagGold},
      {txt::IDCARD_CAPTION_WON, 0.42f, 0.51f, kTagWon},
      {txt::IDCARD_CAPTION_LOST, 0.68f, 0.51f, kTagLost},
      {txt::IDCARD_CAPTION_RATE, 0.42f, 0.41f, kTagRate},
  };
  for (const Row& r : rows) {
    engine::RefPtr<engine::Label> caption =
        LeftLabel(GbToDisplay(r.caption), kValueFontSize, {r.x * W, r.y * H});
    caption->setColor({200, 210, 220});
    bg->addChild(caption, 2);
    // The value starts 56 units right of its caption's left edge and stays empty until Refresh
    // fills it. Captions have no tag because they never change.
    bg->addChild(LeftLabel("", kValueFontSize, {r.x * W + 56, r.y * H}), 2, r.tag);
  }

  // 3. Medals with their hidden explanations above them.
  for (int i = 1; i <= 4; ++i) {
    engine::RefPtr<engine::Sprite> medal =
        engine::Sprite::create(Numbered("IdCard/honor_1_%d.png", i));
    const float mw = medal->getContentSize().width;
    // Centres are 1.3 medal widths apart, leaving a gap of 0.3 widths; the third medal stands 2.6
    // widths right of the first.
    medal->setPosition(0.47f * W + (i - 1) * 1.3f * mw, 0.1f * H);
    // Medal numbers run from 1 to 4 in tags and picture names, so medal i belongs to lHonor[i -
    // 1].
    bg->addChild(medal, 2, kTagMedal + i);
    // The bubble's tail (a fifth in from its left edge) points down at the medal; the value
    // stands on the bubble.
    engine::RefPtr<engine::Sprite> explain =
        engine::Sprite::create(Numbered("IdCard/explain_1_%d.png", i));
    explain->setAnchorPoint({0.18f, 0});
    explain->setPosition(medal->getPositionX(),
                         medal->getPositionY() + 0.5f * medal->getContentSize().height + 2);
    explain->setVisible(false);
    bg->addChild(explain, 10, kTagExplain + i);
    engine::RefPtr<engine::Label> value = engine::Label::create("", kFont, 16);
    value->setPosition(explain->getContentSize().width / 2, explain->getContentSize().height + 8);
    value->setColor({255, 230, 160});
    // As a child of the bubble the value is shown and hidden with it. ShowExplain finds it by tag
    // 1.
    explain->addChild(value, 1, 1);
  }
  Refresh();
}

// Copies m_Info into the existing children, so it must follow each change of the figures on a
// built card. The name is left to SetInfo.
void CIdCard::Refresh() {
  if (!m_bBuilt) return;
  m_pPerson->setTexture(PersonPicture(m_Info.wHeadIndex));
  if (engine::Label* l = GetLabel(kTagTitle))
    l->setString(GbToDisplay(GetDefaultLevelTitle(m_Info.lScore)));
  if (engine::Label* l = GetLabel(kTagScore)) l->setString(Numbered("%d", m_Info.lScore));
  if (engine::Label* l = GetLabel(kTagGold)) l->setString(Numbered("%d", m_Info.lGold));
  if (engine::Label* l = GetLabel(kTagWon)) l->setString(CountText(m_Info.lWinCount));
  if (engine::Label* l = GetLabel(kTagLost)) l->setString(CountText(m_Info.lLoseCount));
  if (engine::Label* l = GetLabel(kTagRate))
    l->setString(RateText(m_Info.lWinCount, m_Info.lLoseCount));
  for (int i = 1; i <= 4; ++i) {
    auto* medal = dynamic_cast<engine::Sprite*>(GetElement(kTagMedal + i));
    // Any honor other than 0 selects the honor_2 picture of that medal, and 0 selects honor_1.
    if (medal)
      medal->setTexture(Numbered(
          m_Info.lHonor[i - 1] != 0 ? "IdCard/honor_2_%d.png" : "IdCard/honor_1_%d.png", i));
  }
}

// Finds direct children of the background only, and gives null before Build. The close and head
// buttons lie one level deeper, in the menu.
engine::Node* CIdCard::GetElement(int tag) const {
  return m_pBackground ? m_pBackground->getChildByTag(tag) : nullptr;
}

engine::Label* CIdCard::GetLabel(int tag) const {
  return dynamic_cast<engine::Label*>(GetElement(tag));
}

// The card stores the index and the global user data stores the face: face 3 sets wHeadIndex to 2
// and dwHeadIndex to 3, and shows person_3.png. Faces outside 1 to 5 change nothing.
void CIdCard::SetFace(int face) {
  if (face < 1 || face > 5) return;
  m_Info.wHeadIndex = static_cast<uint16_t>(face - 1);
  g_GlobalUnits.m_GlobalUserData.dwHeadIndex = static_cast<uint32_t>(face);
  if (m_pPerson) m_pPerson->setTexture(PersonPicture(face - 1));
}

void CIdCard::SendChangeHead(int face) {
  if (face < 1 || face > 5) return;
  CMD_GP_ChangeHead change{};
  change.dwUserID = g_GlobalUnits.m_GlobalUserData.dwUserID;
  // Goes out as the face, 1 to 5, the same form SetFace puts into the global user data.
  change.dwHeadIndex = static_cast<uint32_t>(face);
  IServiceLink& link = GetServiceLink();
  link.ConnectLogon(this);
  link.Post(MDM_GP_ID_CARD, SUB_GP_CHANGE_HEAD, &change, sizeof(change));  // no answer comes
}

bool CIdCard::onTouchBegan(engine::Touch* touch) {
  if (!m_pBackground) return true;
  // The medals' boxes are in the background's coordinates, so the touch has to be converted before
  // the comparison.
  const engine::Vec2 at = m_pBackground->convertTouchToNodeSpace(touch);
  for (int i = 1; i <= 4; ++i) {
    engine::Node* medal = GetElement(kTagMedal + i);
    if (medal && medal->boundingBox().containsPoint(at)) {
      ShowExplain(i);
      break;
    }
  }
  // Taken even when no medal is hit, so the end or cancel of the touch arrives here and hides the
  // bubble.
  return true;
}

void CIdCard::onTouchEnded(engine::Touch*) { HideExplains(); }

void CIdCard::onTouchCancelled(engine::Touch*) { HideExplains(); }

// Picture and number are set at each showing, so the bubble follows honors changed since the
// build. The medal number must be 1 to 4, as it indexes lHonor.
void CIdCard::ShowExplain(int medal) {
  auto* explain = dynamic_cast<engine::Sprite*>(GetElement(kTagExplain + medal));
  if (!explain) return;
  const int32_t value = m_Info.lHonor[medal - 1];
  explain->setTexture(
      Numbered(value != 0 ? "IdCard/explain_2_%d.png" : "IdCard/explain_1_%d.png", medal));
  if (auto* text = dynamic_cast<engine::Label*>(explain->getChildByTag(1)))
    text->setString(Numbered("%d", value));
  explain->setVisible(true);
}

// Hides all four, so no record of the one on show is needed.
void CIdCard::HideExplains() {
  for (int i = 1; i <= 4; ++i)
    if (engine::Node* explain = GetElement(kTagExplain + i)) explain->setVisible(false);
}

void CIdCard::RemoveLoading() { removeChildByTag(CLayerLoading::kTag); }

bool CIdCard::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                   unsigned short wSubCmdID, void* pData,
                                   unsigned short wDataSize) {
  // This main command brings no card data. Whatever its sub command, it only ends the loading
  // display, and the figures already shown remain.
  if (wMainCmdID == 0xFFFF) {
    RemoveLoading();
    return true;
  }
  if (wMainCmdID == MDM_GP_ID_CARD && wSubCmdID == SUB_GP_ID_CARD)
    OnSocketSubIdCard(pData, wDataSize);
  return true;
}

bool CIdCard::OnSocketSubIdCard(const void* pData, unsigned short wDataSize) {
  CMD_GP_IdCardResult result{};
  // A reply shorter than the structure changes nothing and leaves the loading layer and the
  // connection as they are.
  if (!wire::ReadAtLeast(pData, wDataSize, result)) return false;
  // Only these three figures are replaced; name, gold, honors and head keep the values from
  // SetInfo. They do not pass through DataInit, so a count of -1 shows as empty text and gives no
  // rate.
  m_Info.lWinCount = result.lWinCount;
  m_Info.lLoseCount = result.lLoseCount;
  m_Info.lScore = result.lScore;
  Refresh();
  RemoveLoading();
  GetServiceLink().Close();  // one request, one reply
  return true;
}

void CIdCard::menuHeadCallback(engine::Object*) {
  // The chooser uses kChooserZ as its tag too, so an open one is found here and a second press
  // adds no other.
  if (m_Info.cbIsSelf != 1 || getChildByTag(kChooserZ)) return;
  engine::RefPtr<ChangeHead> chooser = ChangeHead::create(this);
  addChild(chooser, kChooserZ, kChooserZ);
}

// The parent may hold the last reference, so nothing may use the card after this call.
void CIdCard::menuCloseCallback(engine::Object*) { removeFromParent(); }

// ---- ChangeHead -------------------------------------------------------------------------------

engine::RefPtr<ChangeHead> ChangeHead::create(CIdCard* card) {
  engine::RefPtr<ChangeHead> chooser = new ChangeHead();
  // A plain pointer is enough because the chooser is a child of the card. A counted one would make
  // the two keep each other alive.
  chooser->m_pCard = card;
  return chooser;
}

void ChangeHead::onEnter() {
  engine::Layer::onEnter();
  if (m_bBuilt) return;
  m_bBuilt = true;
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);

  // The card behind is dimmed so the chooser reads as the one in front.
  addChild(engine::LayerColor::create({0, 0, 0, 140}).get(), -1);
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> frame = engine::Sprite::create("IdCard/rwxzb.png");
  frame->setPosition(win.width / 2, win.height / 2);
  addChild(frame);
  m_pFrame = frame;
  const float W = frame->getContentSize().width, H = frame->getContentSize().height;

  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  menu->setContentSize({W, H});
  frame->addChild(menu, 1);
  m_pMenu = menu;
  engine::RefPtr<engine::MenuItemImage> back =
      engine::MenuItemImage::create("LuckTurn/get_back_n.png", "LuckTurn/get_back_s.png", "",
                                    [this](engine::Object* sender) { menuBackCallback(sender); });
  back->setPosition(0.99f * W, 0.95f * H);
  menu->addChild(back, 0, kTagBack);

  // Turns the index into a face, so index 2 marks button 3. An index above 4, or no card, marks
  // button 1, matching the fallback in PersonPicture.
  const int current =
      m_pCard && m_pCard->GetInfo().wHeadIndex <= 4 ? m_pCard->GetInfo().wHeadIndex + 1 : 1;
  for (int i = 0; i < 5; ++i) {
    engine::RefPtr<engine::MenuItemImage> button = engine::MenuItemImage::create(
        "IdCard/txk_1.png", "IdCard/txk_2.png", "",
        [this](engine::Object* sender) { menuChooseCallback(sender); });
    // Buttons follow each other at 1.01 times their width, starting at 0.11 of the frame's width.
    const float x = 0.11f * W + i * 1.01f * button->getContentSize().width;
    button->setPosition(x, 0.515f * H);
    // The tag is the face itself, and menuChooseCallback reads it back.
    menu->addChild(button, 0, i + 1);
    engine::RefPtr<engine::Sprite> person =
        engine::Sprite::create(Numbered("IdCard/person_%d.png", i + 1));
    person->setPosition(x, 0.505f * H);
    // The pictures lie in the frame above the menu (2 over 1), and the mark of the current head
    // lies above both at 3.
    frame->addChild(person, 2, kTagPerson + i + 1);
    if (i + 1 == current) {
      engine::RefPtr<engine::Sprite> mark = engine::Sprite::create("IdCard/txkx.png");
      mark->setPosition(x, 0.515f * H);
      frame->addChild(mark, 3, kTagMark);
    }
  }
}

// Takes every touch so that none reaches the card behind while the chooser is open.
bool ChangeHead::onTouchBegan(engine::Touch*) { return true; }

engine::MenuItem* ChangeHead::GetButton(int tag) const {
  return m_pMenu ? dynamic_cast<engine::MenuItem*>(m_pMenu->getChildByTag(tag)) : nullptr;
}

// The card shows the new head at once, without waiting for the server. A value outside 1 to 5
// leaves the chooser open and the head unchanged.
void ChangeHead::Choose(int k) {
  if (k < 1 || k > 5) return;
  if (m_pCard) {
    m_pCard->SetFace(k);
    m_pCard->SendChangeHead(k);
  }
  // Must stay the last step, since it may destroy this chooser.
  removeFromParent();
}

void ChangeHead::menuChooseCallback(engine::Object* sender) {
  auto* item = dynamic_cast<engine::Node*>(sender);
  if (item) Choose(item->getTag());
}

void ChangeHead::menuBackCallback(engine::Object*) { removeFromParent(); }
