/*
 * Shows the rooms of one game kind as cards in pages, with buttons for the lucky games, options,
 * recharge and the bank, and leads from a chosen card to its room. showRoomItem turns server
 * entries into RoomViewInfo records, RoomDisplayOrder sorts them, and from then on a card is known
 * by its position in that order, for touch, focus and IntoRoom alike. On first entry the screen
 * asks for the state of the wheel and the lucky hand over one connection; the replies set the
 * badges, and the wheel dialog waits until both are in. Focus keys pass through CFocusMain and
 * return in OnFocusEvent, which ends in the same actions as the touches. Static factories link
 * this list with the room, hall and service screens and must be installed before a room can open.
 */
#include "hall/IntoRoomScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hall/GameHall.h"
#include "hall/RoomView.h"
#include "hall/ServerListManager.h"
#include "proto/CMD_Activity.h"
#include "services/AlmsScore.h"
#include "services/Charge.h"
#include "services/LuckHand.h"
#include "services/LuckTurn.h"
#include "services/ServiceLink.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/OptionLayer.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// One factory for every room list, created on the first call. While it is empty, IntoRoom finds no
// room screen to open.
IntoRoomScrollView::RoomSceneFactory& RoomSceneFactoryRef() {
  static IntoRoomScrollView::RoomSceneFactory factory;
  return factory;
}

constexpr engine::Color3B kGameIdColor{2, 216, 222};
constexpr int kGameKind = 333;
constexpr size_t kGameIdChars = 10;
// The scroll area lies between the top bar and the bank's tip above the bottom bar.
constexpr float kViewBottom = 150, kViewTop = 548;

// The format must hold exactly one conversion for a value the size of a long. The text is cut at
// 47 characters, which leaves room for the terminator.
std::string Printed(const char* format, long value) {
  char text[48];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

// ---- Room cards -------------------------------------------------------------------------------

RoomViewInfo RoomViewInfo::FromServer(const tagGameServer& server) {
  RoomViewInfo room{};
  room.wKindID = server.wKindID;
  room.wServerID = server.wServerID;
  room.nRoomGenre = server.cbRoomGenre;
  // The class picks the layout of the card and its flag picture: genres 0, 1 and 2 become classes
  // 1, 2 and 3, the rooms with a score and a fee. Genre 7 and any unknown genre become class 0,
  // the free room.
  switch (server.cbRoomGenre) {
    case 7:
      room.wRoomClass = 0;
      break;
    case 0:
      room.wRoomClass = 1;
      break;
    case 1:
      room.wRoomClass = 2;
      break;
    case 2:
      room.wRoomClass = 3;
      break;
    default:
      room.wRoomClass = 0;
      break;
  }
  // The levels are sort keys, not a rising scale: 9 players give level 1, 10 to 249 give level 0
  // and 250 or more give level 2. RoomDisplayOrder thus puts moderately filled rooms first, nearly
  // empty ones next and full ones last.
  if (server.dwOnLineCount < 10)
    room.nLoadLevel = 1;
  else if (server.dwOnLineCount < 250)
    room.nLoadLevel = 0;
  else
    room.nLoadLevel = 2;
  room.lRoomValue1 = server.lRoomValue1;
  room.lRoomValue2 = server.lRoomValue2;
  room.lMinEnterGold = server.lMinEnterGold;
  // A maximum of zero or less means no upper limit. It is folded into the single value -1, the one
  // AdmitsGold tests for.
  room.lMaxEnterGold = server.lMaxEnterGold <= 0 ? -1 : server.lMaxEnterGold;
  // Adding 1 keeps 0 free to mean "no flag": a flagged room of genre 0 gives 1, one of genre 2
  // gives 3.
  room.nFlagGenre = server.cbRoomFlag != 0 ? server.cbRoomGenre + 1 : 0;
  // The name keeps the server's encoding in the record and is converted only when BuildCard draws
  // it.
  wire::SetFieldText(room.szServerName, wire::FieldText(server.szServerName));
  return room;
}

bool RoomViewInfo::AdmitsGold(int32_t lGold) const {
  // -1 stands for "no limit": only the lower bound applies then.
  if (lGold < lMinEnterGold) return false;
  // Both bounds are inclusive. With a minimum of 1000 and a maximum of 5000, holdings of 1000 and
  // 5000 are admitted, 999 and 5001 are not; with -1 as the maximum 5001 is admitted too.
  return lMaxEnterGold == -1 || lGold <= lMaxEnterGold;
}

// Returns indexes into the given list, not rooms. Take four rooms with genre and load level (0,1),
// (0,0), (1,2), (7,0). The first pass picks index 1 for genre 0 and index 2 for genre 1, and finds
// nothing for genre 2. The second pass adds index 3 at level 0 and index 0 at level 1, so the
// order is 1, 2, 3, 0.
std::vector<int> RoomDisplayOrder(const std::vector<RoomViewInfo>& rooms) {
  std::vector<int> order;
  // Marks the rooms picked in the first pass, so that the second does not list them again.
  std::vector<bool> placed(rooms.size(), false);
  // The recommended room of each of the genres 0, 1 and 2: its lowest load level, the first
  // in list order on a tie.
  for (int genre = 0; genre <= 2; ++genre) {
    int best = -1;
    for (size_t i = 0; i < rooms.size(); ++i) {
      if (rooms[i].nRoomGenre != genre) continue;
      // The strict comparison keeps the earlier room when two have the same load level.
      if (best < 0 || rooms[i].nLoadLevel < rooms[best].nLoadLevel) best = static_cast<int>(i);
    }
    if (best >= 0) {
      order.push_back(best);
      placed[best] = true;
    }
  }
  // Then the others by load level (0, 1, 2), in list order; genre 3 is never shown.
  for (int level = 0; level <= 2; ++level) {
    for (size_t i = 0; i < rooms.size(); ++i) {
      if (placed[i] || rooms[i].nLoadLevel != level || rooms[i].nRoomGenre == 3) continue;
      order.push_back(static_cast<int>(i));
      placed[i] = true;
    }
  }
  return order;
}

// ---- Creation -------------------------------------------------------------------------------

engine::RefPtr<engine::Scene> IntoRoomScrollView::Create(int nKindID) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(nKindID), 0, kTagRoomList);
  return scene;
}

engine::RefPtr<IntoRoomScrollView> IntoRoomScrollView::create(int nKindID) {
  // The reference is held and the constructor has finished before Build hands this object to
  // lambdas and to the focus layer.
  engine::RefPtr<IntoRoomScrollView> view = new IntoRoomScrollView(nKindID);
  view->Build();
  return view;
}

void IntoRoomScrollView::SetRoomSceneFactory(RoomSceneFactory factory) {
  RoomSceneFactoryRef() = std::move(factory);
}

// Has to run before the first room is tapped, because IntoRoom has no default of its own when the
// room factory is unset.
void IntoRoomScrollView::InstallEntries() {
  // The hall opens this list, the list opens a room, and a room left returns to this list.
  SetRoomSceneFactory(&CRoomView::scene);
  CRoomView::SetRoomListFactory(&IntoRoomScrollView::Create);
  // These callers pass no kind, so the lambdas fix it at 333. CRoomView receives Create itself and
  // supplies the kind.
  CAlmsScore::SetRoomListFactory([] { return Create(kGameKind); });
  SetRoomListSceneFactory([] { return Create(kGameKind); });
  SetGameHallSceneFactory([] { return NetworkGameHallScene::Create(); });
}

IntoRoomScrollView::IntoRoomScrollView(int nKindID) : m_nKindID(nKindID) {
  setTouchPriority(0);
  setSwallowsTouches(true);
  setTouchEnabled(true);
}

// Covers a list that was built but never entered: onExit does not run for it, while its focus
// layer already points back to this object.
IntoRoomScrollView::~IntoRoomScrollView() { DropFocusLayer(); }

void IntoRoomScrollView::Build() {
  setKeypadEnabled(true);
  // Empties the shared focus model, so that this screen's layer id is free when BuildFocus
  // registers it.
  CFocusMain::GetInstance()->DelAll();
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;

  // Pictures: background, top bar with the game's logo, bottom bar.
  engine::RefPtr<engine::Sprite> background = engine::Sprite::create("Img_Wnd_BK.jpg");
  background->setPosition(w / 2, h / 2);
  addChild(background);
  engine::RefPtr<engine::Sprite> top = engine::Sprite::create("Choosetable/top.png");
  // Half the picture's height below the top edge puts the bar flush with the top, whatever the
  // size of the picture. The logo is centred on the same line.
  top->setPosition(0.5f * w, h - 0.5f * top->getContentSize().height);
  addChild(top);
  engine::RefPtr<engine::Sprite> logo = engine::Sprite::create("Choosetable/logo_1.png");
  logo->setPosition(0.3f * w, h - 0.5f * top->getContentSize().height);
  addChild(logo);
  engine::RefPtr<engine::Sprite> bar = engine::Sprite::create("Choosetable/base.png");
  bar->setPosition(0.5f * w, 0.064f * h);
  addChild(bar);

  // The cards first, so the bars' buttons and labels stay above the scroll area.
  showRoomItem(static_cast<unsigned short>(m_nKindID));

  // One menu: back, the lucky hand, the lucky wheel, the bank box, options, recharge. The
  // items call back through lambdas: a target would keep the screen alive.
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  addChild(menu, 1, kTagMenu);
  m_pMenu = menu;
  auto item = [&](const char* normal, const char* pressed, float x, float y, int tag,
                  std::function<void()> fn) {
    // The action is moved into the button's own callback and lives as long as the button does. The
    // helper itself refers to local variables of Build and must not outlive it.
    engine::RefPtr<engine::MenuItemImage> button = engine::MenuItemImage::create(
        normal, pressed, "", [fn = std::move(fn)](engine::Object*) { fn(); });
    button->setPosition(x, y);
    menu->addChild(button, 0, tag);
    return button;
  };
  item("gamebighall/get_back_1.png", "gamebighall/get_back_2.png", 0.10f * w, 0.93f * h, kTagBack,
       [this] { onOK(); });
  item("Choosetable/GodHand_Btn_n.png", "Choosetable/GodHand_Btn_s.png", 0.66f * w, 0.93f * h,
       kTagLuckHand, [this] { OpenLuckHand(); });
  item("Choosetable/LuckTurn_Btn_n.png", "Choosetable/LuckTurn_Btn_s.png", 0.79f * w, 0.93f * h,
       kTagLuckTurn, [this] { OpenLuckTurn(); });
  item("Img_Bt_Setting_Nor.png", "Img_Bt_Setting_Sel.png", 0.91f * w, 0.93f * h, kTagOptions,
       [this] { OpenOptions(); });
  item("Choosetable/jjhhf.png", "Choosetable/jjhhf.png", 0.79f * w, 0.05f * h, kTagRecharge,
       [this] { OpenRecharge(); });
  engine::RefPtr<engine::MenuItemImage> bank =
      CBankBox::CreateButton([this](engine::Object*) { TakeBank(true); });
  menu->addChild(bank, 0, kTagBank);
  m_pBank = bank;

  // The badges: free draws on the wheel, ready boxes (with their count) on the lucky hand.
  auto badge = [&](int buttonTag, int tag) {
    // Finds the button through m_pMenu and its tag, so the menu has to be filled before a badge is
    // made.
    engine::MenuItem* button = GetButton(buttonTag);
    engine::RefPtr<engine::Sprite> dot = engine::Sprite::create("RedPointTips.png");
    const engine::Rect box = button->boundingBox();
    // The centre lies 6 points inside the button's top right corner. The box is in the menu's
    // space, which equals the screen's space because the menu stands at the origin.
    dot->setPosition(box.origin.x + box.size.width - 6, box.origin.y + box.size.height - 6);
    dot->setVisible(false);
    // The badge is a child of the screen, not of the button, because the reply handlers look it up
    // with getChildByTag on the screen.
    addChild(dot, 2, tag);
    return dot;
  };
  badge(kTagLuckTurn, kTagTurnHint);
  engine::RefPtr<engine::Sprite> handHint = badge(kTagLuckHand, kTagHandHint);
  engine::RefPtr<engine::Label> count = engine::Label::create("0", "Arial", 18);
  count->setPosition(handHint->getContentSize().width / 2, handHint->getContentSize().height / 2);
  // As a child of the badge, the count is hidden and shown together with it.
  handHint->addChild(count, 1, kTagHandCount);

  // The bank's tip.
  engine::RefPtr<engine::Sprite> tip = CBankBox::CreateTip();
  addChild(tip, CBankBox::kTipZOrder, kTagTip);
  m_pTip = tip;

  // Labels as in the hall: game id, coupons, coins; the member gem.
  std::string gameId = Printed("0%lu", static_cast<unsigned long>(user.dwGameID));
  if (gameId.size() > kGameIdChars) gameId.resize(kGameIdChars);
  engine::RefPtr<engine::Label> idLabel = engine::Label::create(gameId, "TrebuchetMS", 23);
  idLabel->setColor(kGameIdColor);
  idLabel->setAnchorPoint({0, 0.5f});
  idLabel->setPosition(0.09f * w, 0.049f * h);
  addChild(idLabel, 1, kTagGameId);
  m_pGameId = idLabel;
  engine::RefPtr<engine::Label> coupon = engine::Label::createWithBMFont(
      Printed("%ld", static_cast<long>(g_GlobalUnits.GetUseerCoupon())), "vuzFont/JieSuanShu.fnt");
  coupon->setAnchorPoint({0, 0.5f});
  coupon->setPosition(0.60f * w, 0.03f * h);
  addChild(coupon, 1, kTagCoupon);
  m_pCoupon = coupon;
  engine::RefPtr<engine::Label> gold = engine::Label::createWithBMFont(
      Printed("%ld", static_cast<long>(user.lGold)), "vuzFont/JieSuanShu.fnt");
  gold->setAnchorPoint({0, 0.5f});
  gold->setPosition(0.40f * w, 0.03f * h);
  addChild(gold, 1, kTagGold);
  m_pGold = gold;
  // Member order 0 shows gem_1.png. UpdateValue uses the same numbering and must be kept in step
  // with it.
  engine::RefPtr<engine::Sprite> gem =
      engine::Sprite::create(Printed("Choosetable/gem_%ld.png", user.cbMemberOrder + 1L));
  gem->setPosition(0.32f * w, 0.045f * h);
  addChild(gem, 1, kTagGem);
  m_pGem = gem;

  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder, kTagFocusIcon);
  // Set before BuildFocus, whose first selection already moves the icon.
  m_pFocusIcon = icon;
  BuildFocus();
}

void IntoRoomScrollView::showRoomItem(unsigned short wKindID) {
  // 1. One record per room of that kind, in server-list order.
  m_Rooms.clear();
  // Both arrays hold plain pointers into m_Rooms, so they have to be emptied whenever its records
  // are destroyed.
  m_RoomArray.RemoveAll();
  m_DisplayArray.RemoveAll();
  const CServerListManager& list = GetServerListManager();
  // This local copy runs parallel to m_Rooms and m_RoomArray, so an index returned by
  // RoomDisplayOrder is valid for all three.
  std::vector<RoomViewInfo> rooms;
  // The list has no count here: the loop ends at the first null entry.
  for (int i = 0; CListServer* server = list.EnumServerItem(i); ++i) {
    if (server->GetItemInfo().wKindID != wKindID) continue;
    rooms.push_back(RoomViewInfo::FromServer(server->GetItemInfo()));
    // Each record is allocated on its own, so its address stays the same when the vector grows and
    // the pointers in the arrays remain valid.
    m_Rooms.push_back(std::make_unique<RoomViewInfo>(rooms.back()));
    m_RoomArray.Add(m_Rooms.back().get());
  }
  // 3.-4. The display order.
  for (int index : RoomDisplayOrder(rooms)) m_DisplayArray.Add(m_RoomArray[index]);

  // 2. The scroll area: pages of two rows of two cards side by side.
  const engine::Size win = GetWinSize();
  // A second call replaces the old scroll area together with the cards in it.
  if (m_pScrollView) m_pScrollView->removeFromParent();
  const engine::Size viewSize{win.width, kViewTop - kViewBottom};
  engine::RefPtr<engine::ScrollView> view = engine::ScrollView::create(viewSize);
  view->setDirection(engine::ScrollView::Direction::Horizontal);
  view->setAnchorPoint({0, 0});
  view->setPosition(0, kViewBottom);
  // Rounds up to whole pages: with four cards to a page, 4 cards give (4 + 3) / 4 = 1 page and 5
  // cards give 2. An empty list still gets one page, so the container never has zero width.
  const int pages = std::max(1, (GetDisplayCount() + kCardsPerPage - 1) / kCardsPerPage);
  // A page is exactly one window wide. BuildCard places cards and ShowCard scrolls by the same
  // step.
  view->getContainer()->setContentSize({pages * win.width, viewSize.height});
  addChild(view, 0, kTagScrollView);
  m_pScrollView = view;
  for (int n = 0; n < GetDisplayCount(); ++n) BuildCard(n, *m_DisplayArray[n]);
}

void IntoRoomScrollView::BuildCard(int n, const RoomViewInfo& room) {
  const engine::Size win = GetWinSize();
  const float viewHeight = kViewTop - kViewBottom;
  // With four cards to a page, n = 6 gives page 1 and slot 2, the left card of the lower row.
  // Slots run left to right, then down.
  const int page = n / kCardsPerPage, slot = n % kCardsPerPage;
  // Centres the pair of columns in its page: the block is one column step plus one card wide, and
  // half of what remains goes to the left of it.
  const float left = page * win.width + 0.5f * (win.width - kColumnStep - kCardWidth);
  // The upper edge of the centred block of two rows, whose height is one row step plus one card.
  const float top = 0.5f * (viewHeight + kRowStep + kCardHeight);
  engine::RefPtr<engine::Sprite> card = engine::Sprite::create("Choosetable/frameBG.png");
  card->setAnchorPoint({0, 0});
  // The y axis points up and the card is placed by its lower left corner, so its own height comes
  // off the upper edge, and one more row step for the second row.
  card->setPosition(left + (slot % 2) * kColumnStep, top - kCardHeight - (slot / 2) * kRowStep);
  card->setVisible(true);
  // The tag carries the display position, which is how GetCard finds the card again.
  m_pScrollView->addChild(card, 0, kTagFirstCard + n);
  // What is on the card is placed by the size of its picture, not by the layout constants.
  const float W = card->getContentSize().width, H = card->getContentSize().height;

  if (room.wRoomClass == 0) {
    // A free room: its picture, the room's name and what "free" means.
    engine::RefPtr<engine::Sprite> free = engine::Sprite::create("Choosetable/Img_Free.png");
    free->setPosition(0.4f * W, 0.7f * H);
    card->addChild(free, 1);
    engine::RefPtr<engine::Label> name =
        engine::Label::create(GbToDisplay(wire::FieldText(room.szServerName)), "TrebuchetMS", 25);
    name->setPosition(0.4f * W, 0.42f * H);
    card->addChild(name, 1);
    engine::RefPtr<engine::Label> line =
        engine::Label::create(GbToDisplay(txt::ROOMLIST_FREE_LINE), "TrebuchetMS", 20);
    line->setPosition(0.4f * W, 0.2f * H);
    card->addChild(line, 1);
  } else if (room.wRoomClass <= 3) {
    // The room's score with its "分", the coins it needs, its fee.
    engine::RefPtr<engine::Label> score = engine::Label::createWithBMFont(
        Printed("%ld", static_cast<long>(room.lRoomValue1)), "Choosetable/Img_Num.fnt");
    // The number ends at 0.4 of the width and the picture after it starts 4 points further right,
    // so the two stay together however many digits the score has.
    score->setAnchorPoint({1, 0.5f});
    score->setPosition(0.4f * W, 0.7f * H);
    card->addChild(score, 1);
    engine::RefPtr<engine::Sprite> fen = engine::Sprite::create("Choosetable/Img_Fen.png");
    fen->setAnchorPoint({0, 0.5f});
    fen->setPosition(0.4f * W + 4, 0.7f * H);
    card->addChild(fen, 1);
    engine::RefPtr<engine::Label> min = engine::Label::create(
        Printed("%ld", static_cast<long>(room.lMinEnterGold)), "TrebuchetMS", 25);
    min->setPosition(0.4f * W, 0.42f * H);
    card->addChild(min, 1);
    // The fee is printed into the text first and the whole line converted afterwards, because the
    // format string is in the same encoding as the other built-in texts.
    engine::RefPtr<engine::Label> fee = engine::Label::create(
        GbToDisplay(Printed(txt::ROOMLIST_ROOM_FEE, static_cast<long>(room.lRoomValue2))),
        "TrebuchetMS", 20);
    fee->setPosition(0.4f * W, 0.2f * H);
    card->addChild(fee, 1);
  }
  if (room.wRoomClass <= 3) {
    // The picture is chosen from the coins the player holds at the moment the card is built.
    engine::RefPtr<engine::Sprite> flag =
        engine::Sprite::create(FlagPicture(room, g_GlobalUnits.m_GlobalUserData.lGold));
    flag->setPosition(0.9f * W, 0.56f * H);
    card->addChild(flag, 2);
  }
}

// An admitted player gets the plain flag whatever the class. Otherwise the class picks the
// picture, for example flag_2.png for class 2, and a class above 3 falls back to flag_0.png to
// stay inside the array. The results are string literals, so the caller may keep the pointer.
const char* IntoRoomScrollView::FlagPicture(const RoomViewInfo& room, int32_t lGold) {
  static constexpr const char* kOutOfRange[] = {"Choosetable/flag_0.png", "Choosetable/flag_1.png",
                                                "Choosetable/flag_2.png", "Choosetable/flag_3.png"};
  if (room.AdmitsGold(lGold)) return "Choosetable/flag.png";
  return kOutOfRange[room.wRoomClass <= 3 ? room.wRoomClass : 0];
}

// The position counts in display order, not in server-list order. Null for a position outside the
// list lets IntoRoom ignore it.
const RoomViewInfo* IntoRoomScrollView::GetDisplayRoom(int n) const {
  if (n < 0 || n >= GetDisplayCount()) return nullptr;
  return m_DisplayArray[n];
}

// Looks the card up in the scroll container by its tag. Null when the position is out of range or
// there is no scroll area.
engine::Sprite* IntoRoomScrollView::GetCard(int n) const {
  if (!m_pScrollView || n < 0 || n >= GetDisplayCount()) return nullptr;
  return dynamic_cast<engine::Sprite*>(
      m_pScrollView->getContainer()->getChildByTag(kTagFirstCard + n));
}

engine::MenuItem* IntoRoomScrollView::GetButton(int tag) const {
  return m_pMenu ? dynamic_cast<engine::MenuItem*>(m_pMenu->getChildByTag(tag)) : nullptr;
}

void IntoRoomScrollView::BuildFocus() {
  // Links in the order up, down, left, right. The cards: rows of two; up from the top row
  // reaches the top bar's buttons, down from the last row the bank box.
  const int cards = std::min(GetDisplayCount(), kFocusCards);
  // Without cards the back button has no link downwards. With a single card, both lucky buttons
  // lead down to that card instead of to a second one.
  const int firstCard = cards > 0 ? kItemFirstCard : -1;
  const int rightCard = cards > 1 ? kItemFirstCard + 1 : firstCard;
  CFocusLayer* layer = CFocusLayer::create(this);
  layer->AddItem(GetButton(kTagBack), kItemBack, -1, firstCard, -1, kItemLuckHand);
  layer->AddItem(GetButton(kTagLuckHand), kItemLuckHand, -1, rightCard, kItemBack, kItemLuckTurn);
  layer->AddItem(GetButton(kTagLuckTurn), kItemLuckTurn, -1, rightCard, kItemLuckHand, -1);
  // With no cards the bank box leads back up to the lucky wheel, so it is not a dead end.
  const int lastCard = cards > 0 ? kItemFirstCard + cards - 1 : kItemLuckTurn;
  layer->AddItem(m_pBank, kItemBank, lastCard, -1, lastCard, -1);
  for (int n = 0; n < cards; ++n) {
    const int id = kItemFirstCard + n;
    // Worked for three cards: the first goes up to the back button and down to the third; the
    // second goes up to the lucky hand and, having no card below, down to the bank box; the third
    // goes up to the first.
    const int up = n >= 2 ? id - 2 : (n == 0 ? kItemBack : kItemLuckHand);
    const int down = n + 2 < cards ? id + 2 : (m_pBank->isEnabled() ? kItemBank : -1);
    // Left and right follow the display order across rows and pages: right from the second card
    // reaches the third, in the next row. ShowCard turns the page when the focus crosses to
    // another one.
    const int left = n > 0 ? id - 1 : -1;
    const int right = n + 1 < cards ? id + 1 : -1;
    layer->AddItem(GetCard(n), id, up, down, left, right);
  }
  // The focus model takes ownership only when it returns 1; a refused layer has to be deleted
  // here.
  if (CFocusMain::GetInstance()->AddFocusLayer(layer, kFocusLayerID, kFocusZOrder) != 1) {
    engine::log("IntoRoomScrollView: focus layer %d is taken", kFocusLayerID);
    delete layer;
    return;
  }
  layer->SetFocus(true);
  // With no rooms the back button is selected, so the remote always has a starting point.
  layer->SetSelect(cards > 0 ? kItemFirstCard : kItemBack);
}

void IntoRoomScrollView::DropFocusLayer() {
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayerManager* group = focus->SearchManager(kFocusZOrder)) {
    CFocusLayer* layer = group->Search(kFocusLayerID);
    // The next screen may be built, with its layer registered, before this one exits. A layer with
    // another callback is therefore left alone.
    if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
      focus->DelZ(kFocusZOrder);
  }
}

// ---- Screen life ------------------------------------------------------------------------------

void IntoRoomScrollView::onEnter() {
  CNetworkLayer::onEnter();
  // onEnter can run again for the same screen, but the two states are requested once in its life.
  if (!m_bAsked) {
    m_bAsked = true;
    SendStateRequests();
  }
}

void IntoRoomScrollView::onExit() {
  // No reply may reach this screen once it is leaving, so it detaches before anything else is
  // taken down.
  GetServiceLink().KillHandler(this);
  DropFocusLayer();
  CNetworkLayer::onExit();
}

// ---- Requests ---------------------------------------------------------------------------------

void IntoRoomScrollView::ConnectServer() { GetServiceLink().ConnectLogon(this); }

bool IntoRoomScrollView::SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                                  unsigned short wDataSize) {
  ConnectServer();
  GetServiceLink().Send(wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}

void IntoRoomScrollView::SendStateRequests() {
  // Both requests on one connection; the three marks start cleared.
  m_bTurnReply = m_bHandReply = m_bTurnAsked = false;
  tagLuckUserRequest request{g_GlobalUnits.m_GlobalUserData.dwUserID};
  // One connect followed by two sends. Two calls of SendData would reconnect in between and drop
  // the connection that the first request's reply is expected on.
  ConnectServer();
  IServiceLink& link = GetServiceLink();
  link.Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, &request, sizeof(request));
  link.Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, &request, sizeof(request));
}

void IntoRoomScrollView::IntoRoom(int nIndex) {
  const RoomViewInfo* room = GetDisplayRoom(nIndex);
  // Touch and focus both pass a display position, and one without a room does nothing.
  if (!room) return;
  if (!getChildByTag(kTagWaiting))
    addChild(CLayerLoading::create(), CLayerLoading::kZOrder, kTagWaiting);
  auto& factory = RoomSceneFactoryRef();
  // An unset factory and one that returns null are treated alike: the failure is logged and this
  // list stays the running scene.
  engine::RefPtr<engine::Scene> next =
      factory ? factory(room->wKindID, room->wServerID, room->wRoomClass) : nullptr;
  if (!next) {
    engine::log("IntoRoomScrollView: no room screen for room %u",
                static_cast<unsigned>(room->wServerID));
    return;
  }
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(next);
}

void IntoRoomScrollView::onOK() {
  // The order matters: creating the hall registers its own focus layer, which a later DelAll would
  // remove again.
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(NetworkGameHallScene::Create());
}

// Handed to the lucky wheel as its callback, so the bars behind the dialog show the new gem and
// coupons. The values come from the global user data, which has to be up to date before the call.
void IntoRoomScrollView::UpdateValue() {
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  if (m_pGem) m_pGem->setTexture(Printed("Choosetable/gem_%ld.png", user.cbMemberOrder + 1L));
  if (m_pCoupon)
    m_pCoupon->setString(Printed("%ld", static_cast<long>(g_GlobalUnits.GetUseerCoupon())));
}

// ---- Entries ----------------------------------------------------------------------------------

void IntoRoomScrollView::OpenLuckTurn() {
  // Both marks are needed, not just the wheel's own, because the two requests share a connection
  // that CheckBothReplies closes after the second reply.
  if (m_bTurnReply && m_bHandReply) {
    ShowLuckTurn();
    return;
  }
  // Not both replies yet: the wheel opens by itself when they are in.
  m_bTurnAsked = true;
  if (!getChildByTag(CLayerLoading::kTag))
    addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
}

void IntoRoomScrollView::ShowLuckTurn() {
  // The tag lookup keeps a second tap, or a scheduled opening, from stacking another wheel on the
  // first.
  if (getChildByTag(kTagLuckTurnDialog)) return;
  engine::RefPtr<CLuckTurn> turn = CLuckTurn::create();
  turn->LuckParameter(this, [this] { UpdateValue(); });
  addChild(turn, kLuckTurnZOrder, kTagLuckTurnDialog);
  KeepDialog(turn);
}

void IntoRoomScrollView::OpenLuckHand() {
  // Focus is cleared before the new scene is created, so items that scene adds during creation are
  // kept. OpenRecharge follows the same order.
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(CLuckHandView::Create());
}

void IntoRoomScrollView::OpenRecharge() {
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(CCharge::scene());
}

void IntoRoomScrollView::OpenOptions() {
  // The options button has this tag too, but it is a child of the menu, so the lookup on the
  // screen finds only an open dialog.
  if (getChildByTag(kTagOptions)) return;
  engine::RefPtr<COptionLayer> options = COptionLayer::create();
  addChild(options, kOptionsZOrder, kTagOptions);
  KeepDialog(options);
}

void IntoRoomScrollView::TakeBank(bool bFromTouch) {
  tagBankRequest request;
  // Fails when the bank is empty: nothing is sent, and only a touch gets a message. On success the
  // button is already disabled before the request goes out.
  if (!CBankBox::PrepareTake(m_pBank, m_pTip, request)) {
    if (bFromTouch) CBankBox::ShowMessage(this, txt::BANK_EMPTY);
    return;
  }
  SendData(MDM_GP_BANK, SUB_GP_BANK_TAKE, &request, sizeof(request));
  if (bFromTouch && !getChildByTag(CLayerLoading::kTag))
    addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
}

// ---- Network events ---------------------------------------------------------------------------

bool IntoRoomScrollView::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                              unsigned short wSubCmdID, void* pData,
                                              unsigned short wDataSize) {
  switch (wMainCmdID) {
    case MDM_GP_LUCK_TURN:
      OnSocketEvent_LuckTurn(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GP_LUCK_HAND:
      OnSocketEvent_LuckHand(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GP_BANK:
      if (engine::Node* loading = getChildByTag(CLayerLoading::kTag)) loading->setVisible(false);
      removeChildByTag(CLayerLoading::kTag);
      OnSocketEvent_BankTV(wSubCmdID, pData, wDataSize);
      break;
    case CSocketVUZ::kStatusMain:
      // The connection failed or was lost: no reply will take the loading layer down.
      removeChildByTag(CLayerLoading::kTag);
      break;
    default:
      break;
  }
  return true;
}

bool IntoRoomScrollView::OnSocketEvent_LuckTurn(unsigned short, const void* pData,
                                                unsigned short wDataSize) {
  // The mark is set before the block is read, so even a short reply or an error counts as an
  // answer and the wheel does not wait for it for ever.
  m_bTurnReply = true;
  // The badge reads the result code and the free draws (the first two words).
  struct {
    int32_t lResultCode;
    int32_t nFreeCount;
  } head{};
  // Only the first 8 bytes are needed, and longer replies are accepted. The badge appears only for
  // result code 0 with at least one free draw.
  const bool read = wire::ReadAtLeast(pData, wDataSize, head);
  if (read && head.lResultCode == 0 && head.nFreeCount > 0) {
    if (engine::Node* hint = getChildByTag(kTagTurnHint)) hint->setVisible(true);
  }
  CheckBothReplies();
  return read;
}

bool IntoRoomScrollView::OnSocketEvent_LuckHand(unsigned short wSubCmdID, const void* pData,
                                                unsigned short wDataSize) {
  // Marked for any sub command and any size, as with the wheel, since CheckBothReplies only asks
  // whether an answer came.
  m_bHandReply = true;
  bool handled = false;
  if (wSubCmdID == SUB_GP_LUCK_HAND_INFO) {
    if (wDataSize == 0) {
      handled = true;  // no block for this player: nothing to show
    } else if (wDataSize != sizeof(tagLuckHandInfo) || pData == nullptr) {
      engine::log(
          "NetworkGameHallScene::OnSocketEvent_LuckHand   SUB_GP_LUCKHAND_LoadUserInfo  Error  "
          "DataSize");
    } else {
      // Its first 80 and its last 100 bytes, back to back: the whole block.
      static_assert(kLuckHandInfoSize == sizeof(tagLuckHandInfo));
      // The two copies, 80 and 100 bytes, fill the 180 bytes that the assertion above ties to the
      // struct's size. A change of the struct has to change both.
      std::memcpy(g_GlobalUnits.m_LuckHandInfo, pData, 80);
      std::memcpy(g_GlobalUnits.m_LuckHandInfo + 80, static_cast<const uint8_t*>(pData) + 80, 100);
      tagLuckHandInfo info;
      // Copying into a local struct avoids reading the byte buffer through a struct pointer, which
      // could break alignment.
      std::memcpy(&info, g_GlobalUnits.m_LuckHandInfo, sizeof(info));
      int ready = 0;
      // Each comparison adds 1 or 0, so ready is the number of boxes waiting: two ready boxes put
      // "2" on the badge. With none the badge keeps its present state.
      for (uint8_t state : info.cbPrizeState) ready += state == kLuckBoxReady;
      if (ready != 0) {
        if (engine::Node* hint = getChildByTag(kTagHandHint)) {
          hint->setVisible(true);
          if (auto* label = dynamic_cast<engine::Label*>(hint->getChildByTag(kTagHandCount)))
            label->setString(Printed("%ld", ready));
        }
      }
      handled = true;
    }
  }
  CheckBothReplies();
  return handled;
}

void IntoRoomScrollView::CheckBothReplies() {
  // Called after either reply, in whatever order they come. The first call ends here and the
  // second goes on.
  if (!m_bTurnReply || !m_bHandReply) return;
  // Both states are in: the connection has done its work.
  GetServiceLink().Close();
  if (!m_bTurnAsked) return;
  // Cleared before the opening is scheduled, so one tap opens the wheel once.
  m_bTurnAsked = false;
  removeChildByTag(CLayerLoading::kTag);
  // With a delay of 0 the dialog opens from the scheduler, after this network event has returned,
  // and not in the middle of handling the reply.
  scheduleOnce([this](float) { ShowLuckTurn(); }, "IntoRoomScrollView.luckturn", 0);
}

bool IntoRoomScrollView::OnSocketEvent_BankTV(unsigned short wSubCmdID, const void* pData,
                                              unsigned short wDataSize) {
  if (wSubCmdID != SUB_GP_BANK_RESULT) return false;
  tagBankResult result;
  if (!CBankBox::ReadResult(pData, wDataSize, result)) {
    engine::log("IntoRoomScrollView: bank reply of %u bytes, expected 12",
                static_cast<unsigned>(wDataSize));
    return false;
  }
  // A take has its own connection, and this reply is the last thing expected on it.
  GetServiceLink().Close();
  // Refreshed only on success, from the global user data. The result code goes to ShowResult in
  // either case.
  if (result.lResultCode == 0 && m_pGold)
    m_pGold->setString(Printed("%ld", static_cast<long>(g_GlobalUnits.m_GlobalUserData.lGold)));
  CBankBox::ShowResult(this, result.lResultCode);
  return true;
}

bool IntoRoomScrollView::OnEventTCPSocketLink(unsigned short, int) { return true; }

bool IntoRoomScrollView::OnEventTCPSocketShut(unsigned short, unsigned char) { return true; }

// ---- Input ------------------------------------------------------------------------------------

int IntoRoomScrollView::CardAt(engine::Vec2 world) const {
  if (!m_pScrollView) return -1;
  // Only the part of the scroll area inside its view takes touches.
  const engine::Vec2 inView = m_pScrollView->convertToNodeSpace(world);
  const engine::Size size = m_pScrollView->getViewSize();
  if (inView.x < 0 || inView.y < 0 || inView.x > size.width || inView.y > size.height) return -1;
  const engine::Node* container = m_pScrollView->getContainer();
  // The cards' boxes are in the container's space, so this conversion takes the current scroll
  // position into account. The view's own space, used above, does not move with the scrolling.
  const engine::Vec2 p = container->convertToNodeSpace(world);
  for (int n = 0; n < GetDisplayCount(); ++n) {
    engine::Sprite* card = GetCard(n);
    if (card && card->isVisibleOnScreen() && card->boundingBox().containsPoint(p)) return n;
  }
  return -1;
}

bool IntoRoomScrollView::onTouchBegan(engine::Touch* touch) {
  m_nTouchedCard = CardAt(touch->getLocation());
  // A touch that starts beside the cards is not claimed and is left to others.
  if (m_nTouchedCard < 0) return false;
  m_TouchStart = touch->getLocation();
  return true;
}

void IntoRoomScrollView::onTouchMoved(engine::Touch*) {}

void IntoRoomScrollView::onTouchEnded(engine::Touch* touch) {
  const int began = m_nTouchedCard;
  // Reset before anything else, because IntoRoom may replace this scene.
  m_nTouchedCard = -1;
  if (began < 0) return;
  // A tap, not a slide: ended on a card within 20 points (horizontally) of where it began.
  const float slide = std::fabs(touch->getLocation().x - m_TouchStart.x);
  const int ended = CardAt(touch->getLocation());
  // The card under the finger at the end is the one that opens. A touch from x 300 to 318 counts
  // as a tap, one to 330 as a slide; vertical movement is not measured.
  if (ended >= 0 && slide <= kSlideLimit) IntoRoom(ended);
}

void IntoRoomScrollView::onTouchCancelled(engine::Touch*) { m_nTouchedCard = -1; }

void IntoRoomScrollView::keyBackClicked() {
  // A dialog on the screen takes the back key itself, also when it closes on this key
  // before the screen hears it.
  if (m_pDialog) return;
  onOK();
}

void IntoRoomScrollView::KeepDialog(engine::Node* dialog) {
  // From now on keyBackClicked does nothing until the check below clears this pointer.
  m_pDialog = dialog;
  // Once the dialog is gone (by the frame after it closed) the back key is the screen's again.
  schedule(
      [this](float) {
        // Runs every frame, as the interval is 0. The dialog counts as open for as long as it is a
        // child of this screen; after that the check removes itself.
        if (m_pDialog && m_pDialog->getParent() == this) return;
        m_pDialog = nullptr;
        unschedule("IntoRoomScrollView.dialog");
      },
      "IntoRoomScrollView.dialog", 0);
}

void IntoRoomScrollView::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void IntoRoomScrollView::keyArrowClicked(int code) {
  CFocusMain::GetInstance()->keyArrowClicked(code);
}

void IntoRoomScrollView::ShowCard(int n) {
  engine::Sprite* card = GetCard(n);
  if (!card || !m_pScrollView) return;
  // The page that holds the card.
  const float page = static_cast<float>(n / kCardsPerPage) * GetWinSize().width;
  // The division is done in integers before the conversion: with four cards to a page, card 5 is
  // on page 1, so the content moves left by one window width. Cards of the same page give the same
  // offset.
  m_pScrollView->setContentOffset({-page, 0});
}

void IntoRoomScrollView::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn: {
      if (!m_pFocusIcon || !node) break;
      if (id >= kItemFirstCard && id < kItemFirstCard + kFocusCards) {
        // A card: the icon stands at (60, 120) from its row's left edge in the left column
        // and at (500, 120) in the right one.
        const int n = id - kItemFirstCard;
        // The page has to be turned before the scroll offset is read below, or the icon would be
        // placed for the old page.
        ShowCard(n);
        const engine::Rect box = node->boundingBox();
        // In the right column one column step is taken off to get back to the left edge of the
        // row, so both icon positions are measured from the same line.
        const float rowLeft = box.origin.x - (n % 2) * kColumnStep;
        const float x = rowLeft + (n % 2 == 0 ? kIconLeftX : kIconRightX);
        const float y = box.origin.y + kIconY;
        const engine::Vec2 offset =
            m_pScrollView->getPosition() + m_pScrollView->getContentOffset();
        // SetIconPos takes an offset from the middle of the node. For a left card spanning 100 to
        // 500 the icon belongs at 160, so -140 is passed. Adding the scroll view's position and
        // offset turns the container's coordinates into the screen's.
        m_pFocusIcon->SetIconPos(node, x - (box.minX() + box.maxX()) / 2 + offset.x,
                                 y - (box.minY() + box.maxY()) / 2 + offset.y);
      } else {
        // The other items are in the menu at the origin, so the icon needs no shift.
        m_pFocusIcon->SetIconPos(node, 0, 0);
      }
      break;
    }
    case enFocusOut:
      if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pFocusIcon) m_pFocusIcon->PlayAnimation();
      switch (id) {
        case kItemBack:
          onOK();
          break;
        case kItemLuckHand:
          OpenLuckHand();
          break;
        case kItemLuckTurn:
          OpenLuckTurn();
          break;
        case kItemBank:
          // The link to the bank box was fixed when the focus layer was built, so whether it is
          // enabled is tested again here. A take by remote shows neither the loading layer nor the
          // message for an empty bank.
          if (m_pBank && m_pBank->isEnabled()) TakeBank(false);
          break;
        default:
          // The focus model is cleared as the room opens (in IntoRoom); without a room
          // screen the list keeps its items.
          if (id >= kItemFirstCard && id < kItemFirstCard + kFocusCards)
            IntoRoom(id - kItemFirstCard);
          break;
      }
      break;
    default:
      break;
  }
}
