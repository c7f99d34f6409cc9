/*
 * Holds the lock, play, score and seat state of a room's tables, draws them as a scrolling map and
 * reports which chair the player picks. A change enters through a CTableFrame setter, reaches the
 * table's view through GetTableArrayPtr, and may come back through Notify and UpdateTableView to
 * the one listener. CTableMapLayer stores no table state: RefreshTable reads the frame again, so
 * whoever owns both must connect the listener to it. InitTableFrame has to run before per-table
 * calls have any effect, and Rebuild after the counts change. Taps and focus events both end in
 * m_Choose; the map itself seats nobody.
 */
#include "hall/TableFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/TextEncoding.h"
#include "shell/WinSize.h"

// ---- CTableView -------------------------------------------------------------------------------

CTableView::CTableView() { std::memset(&m_Attrib, 0, sizeof(m_Attrib)); }

// Leaves the seated users, play and lock flags, note and scores as they are. InitTableFrame calls
// it on newly made views, where those still have their empty defaults.
void CTableView::InitTableView(unsigned short wTableID, unsigned short wChairCount,
                               ITableFrameView* pFrame) {
  m_Attrib.wTableID = wTableID;
  m_Attrib.wChairCount = std::min(wChairCount, kTableMaxChair);
  m_pFrame = pFrame;
  m_bGMTableMark = m_bGMTablePwdMark = m_bGMLookOnPwdMark = m_bGMGoldLimitMark = false;
  m_cbLandEXMingFlag = 0;
}

// Reports to the frame by table id, so a view without a frame changes silently.
void CTableView::Notify(bool bMustUpdate) {
  if (m_pFrame != nullptr) m_pFrame->UpdateTableView(m_Attrib.wTableID, bMustUpdate);
}

// The limit here is the array size, not the table's own chair count; CTableFrame::SetUserInfo
// applies the narrower room limit first. The pointer is stored without taking ownership, so it
// must be cleared with null before the user item goes away.
bool CTableView::SetUserInfo(unsigned short wChairID, IUserItem* pIUserItem) {
  if (wChairID >= kTableMaxChair) return false;
  m_pChairUser[wChairID] = pIUserItem;
  Notify(false);
  return true;
}

IUserItem* CTableView::GetUserInfo(unsigned short wChairID) {
  if (wChairID >= kTableMaxChair) return nullptr;
  return m_pChairUser[wChairID];
}

// An unchanged chair returns early, so repeated hover reports cause no redraw.
void CTableView::SetHoverChairID(unsigned short wHoverChair) {
  if (m_wHoverChair == wHoverChair) return;
  m_wHoverChair = wHoverChair;
  Notify(true);
}

void CTableView::SetPlayFlag(bool bPlaying) {
  if (m_Attrib.bPlayFlag == bPlaying) return;
  m_Attrib.bPlayFlag = bPlaying;
  Notify(true);
}

void CTableView::SetPassFlag(bool bPass) {
  if (m_Attrib.bPassFlag == bPass) return;
  m_Attrib.bPassFlag = bPass;
  Notify(false);
}

// The buffer is zeroed first and at most 63 characters are copied, so the last byte stays 0 and a
// longer note is cut. The source must not be this view's own szTableNote, which is already empty
// when the copy starts. Null just clears the note.
void CTableView::SetTableNote(const char* pszNote) {
  std::memset(m_Attrib.szTableNote, 0, sizeof(m_Attrib.szTableNote));
  if (pszNote != nullptr)
    std::strncpy(m_Attrib.szTableNote, pszNote, sizeof(m_Attrib.szTableNote) - 1);
  Notify(true);
}

// Notifies even when both scores are unchanged, unlike the play and lock setters.
void CTableView::SetBaseScore(long lBaseScore1, long lBaseScore2) {
  m_lBaseScore[0] = lBaseScore1;
  m_lBaseScore[1] = lBaseScore2;
  Notify(false);
}

// Of the four GM marks this one alone notifies; the password, look-on and gold-limit setters just
// store their value.
void CTableView::SetGMTableMark(bool bMark) {
  m_bGMTableMark = bMark;
  Notify(false);
}

// Each free chair overwrites the id, so the last one found remains. With 4 chairs and chairs 1 and
// 2 free it returns 2 and sets wNullChairID to 2.
unsigned short CTableView::GetNullChairCount(unsigned short& wNullChairID) {
  wNullChairID = 0xFFFF;
  unsigned short wCount = 0;
  for (unsigned short i = 0; i < m_Attrib.wChairCount; ++i) {
    if (m_pChairUser[i] == nullptr) {
      ++wCount;
      wNullChairID = i;
    }
  }
  return wCount;
}

// ---- CTableFrame ------------------------------------------------------------------------------

CTableFrame::~CTableFrame() { DestroyTableFrame(); }

// Drops the old views before making new ones, so a pointer taken earlier from GetTableArrayPtr is
// dead after this call, and seated users must be set again. The show-user flag and the listener
// are kept.
bool CTableFrame::InitTableFrame(unsigned short wTableCount, unsigned short wChairCount,
                                 bool bAnonymous, const tagGameKind* pGameKind,
                                 unsigned short wServerType, bool bQueueMode) {
  m_pTableViewArray.reset();
  m_wTableCount = wTableCount;
  m_wChairCount = std::min(wChairCount, kTableMaxChair);
  m_bAnonymous = bAnonymous;
  m_wServerType = wServerType;
  m_bQueueMode = bQueueMode;
  m_wKindID = pGameKind != nullptr ? pGameKind->wKindID : 0;
  unsigned short wKindValue = 0;
  // Copies the first two bytes of the record as they lie in memory, whichever field they belong
  // to; without a record the value stays 0.
  if (pGameKind != nullptr) std::memcpy(&wKindValue, pGameKind, sizeof(wKindValue));
  if (wTableCount > 0) m_pTableViewArray = std::make_unique<CTableView[]>(wTableCount);
  for (unsigned short j = 0; j < wTableCount; ++j) {
    m_pTableViewArray[j].InitTableView(j, m_wChairCount, this);
    m_pTableViewArray[j].SetKindValue(wKindValue);
  }
  // 0xFFFF says that the whole frame changed. It can't be a real table, since at most 65535 tables
  // give ids up to 65534. The listener is called directly because UpdateTableView would drop an id
  // outside the count.
  if (m_Listener) m_Listener(0xFFFF);
  return true;
}

// With the counts at 0, GetTableArrayPtr returns null for any id, so later setters do nothing and
// queries give their defaults. The listener stays set but is not told, so a drawn map keeps its
// nodes until it is rebuilt or refreshed.
void CTableFrame::DestroyTableFrame() {
  m_pTableViewArray.reset();
  m_TableResource.DestroyResource();
  m_wTableCount = m_wChairCount = 0;
  m_bQueueMode = m_bShowUser = m_bAnonymous = false;
  m_wSelectTable = m_wSelectChair = m_wSelectHover = 0xFFFF;
}

// The must-update hint of the views is dropped here; the listener gets the same call either way.
void CTableFrame::UpdateTableView(unsigned short wTableID, bool) {
  if (m_Listener && wTableID < m_wTableCount) m_Listener(wTableID);
}

// The single range check behind the per-table methods below: they all go through it and treat null
// as "no such table".
CTableView* CTableFrame::GetTableArrayPtr(unsigned short wTableID) {
  if (!m_pTableViewArray || wTableID >= m_wTableCount) return nullptr;
  return &m_pTableViewArray[wTableID];
}

// Calls the listener once per table id, even if the flag already had this value, so a listener
// that refreshes single tables needs no special case.
bool CTableFrame::ShowUserInfo(bool bShowUser) {
  m_bShowUser = bShowUser;
  // Every table shows or hides its names.
  if (m_Listener)
    for (unsigned short t = 0; t < m_wTableCount; ++t) m_Listener(t);
  return true;
}

bool CTableFrame::SetUserInfo(unsigned short wTableID, unsigned short wChairID,
                              IUserItem* pIUserItem) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  // A chair outside the room's count is no seat of the map.
  if (pView == nullptr || wChairID >= m_wChairCount) return false;
  return pView->SetUserInfo(wChairID, pIUserItem);
}

void CTableFrame::SetPlayFlag(unsigned short wTableID, bool bPlaying) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetPlayFlag(bPlaying);
}

void CTableFrame::SetPassFlag(unsigned short wTableID, bool bPass) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetPassFlag(bPass);
}

void CTableFrame::SetBaseScore(unsigned short wTableID, long lBaseScore1, long lBaseScore2) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetBaseScore(lBaseScore1, lBaseScore2);
}

void CTableFrame::SetLandExMingFlag(unsigned short wTableID, unsigned char cbFlag) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetLandEXMingFlag(cbFlag);
}

IUserItem* CTableFrame::GetUserInfo(unsigned short wTableID, unsigned short wChairID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr ? pView->GetUserInfo(wChairID) : nullptr;
}

// An unknown table gives the same answer as a full one: 0 free chairs and id 0xFFFF.
unsigned short CTableFrame::GetNullChairCount(unsigned short wTableID,
                                              unsigned short& wNullChairID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  if (pView == nullptr) {
    wNullChairID = 0xFFFF;
    return 0;
  }
  return pView->GetNullChairCount(wNullChairID);
}

bool CTableFrame::QueryPlayFlag(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr && pView->QueryPlayFlag();
}

bool CTableFrame::QueryPassFlag(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr && pView->QueryPassFlag();
}

const tagTableAttrib* CTableFrame::GetTableAttrib(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr ? pView->GetTableAttrib() : nullptr;
}

void CTableFrame::SetGMTableMark(unsigned short wTableID, bool bMark) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetGMTableMark(bMark);
}
void CTableFrame::SetGMTablePwdMark(unsigned short wTableID, bool bMark) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetGMTablePwdMark(bMark);
}
void CTableFrame::SetGMLookOnPwdMark(unsigned short wTableID, bool bMark) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetGMLookOnPwdMark(bMark);
}
void CTableFrame::SetGMGoldLimitMark(unsigned short wTableID, bool bMark) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetGMGoldLimitMark(bMark);
}
bool CTableFrame::GetGMTablePwdMark(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr && pView->GetGMTablePwdMark();
}
bool CTableFrame::GetGMLookOnPwdMark(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr && pView->GetGMLookOnPwdMark();
}
bool CTableFrame::GetGMGoldLimitMark(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr && pView->GetGMGoldLimitMark();
}
void CTableFrame::SetGMTableRound(unsigned short wTableID, unsigned char cbRound) {
  if (CTableView* pView = GetTableArrayPtr(wTableID)) pView->SetGMTableRound(cbRound);
}
unsigned char CTableFrame::GetGMTableRound(unsigned short wTableID) {
  CTableView* pView = GetTableArrayPtr(wTableID);
  return pView != nullptr ? pView->GetGMTableRound() : 0;
}

// Checks the whole body before touching a table, so a refused message leaves the frame as it was.
// Tables beyond the entries sent keep their old state. cbRoundOfFirst is written only when there
// is an entry 0, so the caller should set it beforehand.
bool CTableFrame::OnTableInfo(const void* pData, std::size_t wDataSize,
                              unsigned char& cbRoundOfFirst) {
  uint16_t wCount = 0;
  if (pData == nullptr || wDataSize < kTableInfoHead) return false;
  std::memcpy(&wCount, pData, sizeof(wCount));
  // The size must match exactly; surplus bytes are refused just like missing ones.
  if (wDataSize != kTableInfoHead + sizeof(tagTableStatusEntry) * wCount) return false;
  const BYTE* pEntries = static_cast<const BYTE*>(pData) + kTableInfoHead;
  for (uint16_t i = 0; i < wCount; ++i) {
    tagTableStatusEntry entry;
    // Copied out rather than cast, because an entry inside the body need not be aligned for its
    // fields.
    std::memcpy(&entry, pEntries + sizeof(entry) * i, sizeof(entry));
    // Entries past the room's tables find no view and change nothing.
    SetPassFlag(i, entry.cbTableLock != 0);
    SetPlayFlag(i, entry.cbPlayStatus != 0);
    // This setter and SetGMTableMark notify unconditionally, so with a listener each known table
    // causes at least two calls per message, and up to four when the lock and play flags change as
    // well.
    SetBaseScore(i, entry.lBaseScore1, entry.lBaseScore2);
    SetLandExMingFlag(i, entry.cbLandEXMingFlag);
    SetGMTableMark(i, entry.cbGMTableMark != 0);
    SetGMTablePwdMark(i, (entry.cbGMBits & kGMBitPassword) != 0);
    SetGMGoldLimitMark(i, (entry.cbGMBits & kGMBitGoldLimit) != 0);
    SetGMLookOnPwdMark(i, (entry.cbGMBits & kGMBitLookOnPassword) != 0);
    SetGMTableRound(i, entry.cbGMTableRound);
    if (i == 0) cbRoundOfFirst = entry.cbGMTableRound;
  }
  return true;
}

// ---- The drawn map ----------------------------------------------------------------------------

namespace {
constexpr float kTopBar = 80;        // design points kept free above the map
constexpr float kChairRadiusX = 92;  // chairs sit on an ellipse around the table's centre
constexpr float kChairRadiusY = 74;
// A table may hold up to 100 chairs, but the map draws no more than 8, and an undrawn chair can be
// neither tapped nor focused.
constexpr unsigned short kDrawnChairs = 8;
// Largest finger movement on either axis, in points, that still counts as a tap.
constexpr float kTapSlide = 20;
constexpr engine::Color3B kNameColor{255, 255, 255};
constexpr engine::Color3B kNumberColor{255, 210, 74};
}  // namespace

engine::RefPtr<CTableMapLayer> CTableMapLayer::create(CTableFrame& Frame, ChooseChair choose) {
  engine::RefPtr<CTableMapLayer> layer = new CTableMapLayer(Frame, std::move(choose));
  return layer;
}

// Sets up the fixed parts; tables appear with the first Rebuild.
CTableMapLayer::CTableMapLayer(CTableFrame& Frame, ChooseChair choose)
    : m_Frame(Frame), m_Choose(std::move(choose)) {
  const engine::Size win = GetWinSize();
  // The map hides the game table behind it until the player is seated.
  engine::RefPtr<engine::Sprite> background = engine::Sprite::create("Img_Wnd_BK.jpg");
  background->setPosition(win.width / 2, win.height / 2);
  addChild(background, -2);
  engine::RefPtr<engine::Sprite> bar = engine::Sprite::create("Choosetable/base.png");
  bar->setPosition(win.width / 2, win.height - kTopBar / 2);
  addChild(bar, 1);
  engine::RefPtr<engine::ScrollView> view =
      engine::ScrollView::create({win.width, win.height - kTopBar});
  view->setDirection(engine::ScrollView::Direction::Vertical);
  view->setPosition(0, 0);
  addChild(view, 0);
  // The local RefPtr ends with the constructor, so this raw pointer, like m_pFocusIcon, relies on
  // the parent keeping its child.
  m_pScrollView = view;
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  icon->setVisible(false);
  // The icon is a child of the layer, not of the scrolled container, which is why OnFocusEvent has
  // to add the scroll offset to its position.
  addChild(icon, kIconZOrder, kTagFocusIcon);
  m_pFocusIcon = icon;
  // Taps choose a chair; drags scroll the view, which sees the touch too.
  setTouchPriority(0);
  setSwallowsTouches(false);
  setTouchEnabled(true);
}

// The registered focus layer calls back into this object, so it must be gone before the object is.
CTableMapLayer::~CTableMapLayer() { DropFocus(); }

// m_bFocusActive keeps its value, so a later Rebuild registers the focus layer again.
void CTableMapLayer::onExit() {
  DropFocus();
  engine::Layer::onExit();
}

// Offset from the table's centre, with y upwards. With 4 chairs, chair 0 is at -90 degrees (0,
// -74), chair 1 at -180 degrees (-92, 0), chair 2 at the top and chair 3 on the right. The early
// return for 0 chairs avoids dividing by zero.
engine::Vec2 CTableMapLayer::ChairOffset(unsigned short wChairID) const {
  const unsigned short wChairs = std::min<unsigned short>(m_Frame.GetChairCount(), kDrawnChairs);
  if (wChairs == 0) return {};
  // Chair 0 at the bottom, the others counter-clockwise, as players sit round a table.
  const float a = -1.5707963f - 6.2831853f * static_cast<float>(wChairID) / wChairs;
  return {kChairRadiusX * std::cos(a), kChairRadiusY * std::sin(a)};
}

// The focus layer and m_Tables both hold raw pointers to the container's nodes, so they are
// emptied before the nodes are removed. Pointers from GetChairNode and its siblings must not be
// kept across this call.
void CTableMapLayer::Rebuild() {
  DropFocus();
  m_Tables.clear();
  engine::Node* container = m_pScrollView->getContainer();
  container->removeAllChildren();
  const unsigned short wTables = m_Frame.GetTableCount();
  const unsigned short wChairs = std::min<unsigned short>(m_Frame.GetChairCount(), kDrawnChairs);
  const engine::Size view = m_pScrollView->getViewSize();
  // Rounds up: 9 tables at 4 per row give (9 + 3) / 4 = 3 rows, 570 points high. The container is
  // never made lower than the view, so a few tables still start at the top edge.
  const int nRows = (wTables + kTablesPerRow - 1) / kTablesPerRow;
  const float height = std::max(view.height, nRows * kRowHeight);
  container->setContentSize({view.width, height});
  const float cell = view.width / kTablesPerRow;
  // Sized once before the loop, so the `nodes` reference stays valid while a table is filled and
  // RefreshTable accepts its id.
  m_Tables.resize(wTables);
  for (unsigned short t = 0; t < wTables; ++t) {
    const int row = t / kTablesPerRow, col = t % kTablesPerRow;
    // Rows count down from the top while y grows upwards. Table 5 is row 1, column 1: x is 1.5
    // cells and y is height - 285.
    const engine::Vec2 centre{(col + 0.5f) * cell, height - (row + 0.5f) * kRowHeight};
    tagTableNodes& nodes = m_Tables[t];
    engine::RefPtr<engine::Sprite> table = engine::Sprite::create("Room/table.png");
    table->setPosition(centre);
    container->addChild(table, 0);
    nodes.pTable = table;
    char text[16];
    // Players see numbers from 1; ids stay zero-based everywhere else.
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(t + 1));
    engine::RefPtr<engine::Label> number = engine::Label::create(text, "Arial", 26);
    number->setColor(kNumberColor);
    number->setPosition(centre.x, centre.y + 12);
    container->addChild(number, 1);
    engine::RefPtr<engine::Sprite> play = engine::Sprite::create("Room/play.png");
    play->setPosition(centre.x, centre.y - 18);
    container->addChild(play, 2);
    nodes.pPlay = play;
    engine::RefPtr<engine::Sprite> lock = engine::Sprite::create("Room/lock.png");
    lock->setPosition(centre.x + 58, centre.y + 28);
    container->addChild(lock, 2);
    nodes.pLock = lock;
    // A chair and its label are added as a pair, because RefreshTable uses one index for both
    // lists.
    for (unsigned short c = 0; c < wChairs; ++c) {
      const engine::Vec2 at = centre + ChairOffset(c);
      engine::RefPtr<engine::Sprite> chair = engine::Sprite::create("Room/chair.png");
      chair->setPosition(at);
      container->addChild(chair, 3);
      nodes.chairs.push_back(chair);
      engine::RefPtr<engine::Label> name = engine::Label::create("", "Arial", 16);
      name->setColor(kNameColor);
      name->setPosition(at);
      container->addChild(name, 4);
      nodes.names.push_back(name);
    }
    RefreshTable(t);
  }
  // Shows the top row: a 760-point container in a 600-point view gets offset -160. An earlier
  // scroll position is lost.
  m_pScrollView->setContentOffset({0, view.height - height});
  if (m_bFocusActive) BuildFocus();
}

// Checked against the tables built, not the frame's count, so the frame's 0xFFFF signal does
// nothing here and needs a Rebuild instead. A drawn table the frame no longer has is shown empty,
// unlocked and not playing.
void CTableMapLayer::RefreshTable(unsigned short wTableID) {
  if (wTableID >= m_Tables.size()) return;
  tagTableNodes& nodes = m_Tables[wTableID];
  nodes.pPlay->setVisible(m_Frame.QueryPlayFlag(wTableID));
  nodes.pLock->setVisible(m_Frame.QueryPassFlag(wTableID));
  for (unsigned short c = 0; c < nodes.chairs.size(); ++c) {
    IUserItem* pUser = m_Frame.GetUserInfo(wTableID, c);
    tagUserData* pData = pUser != nullptr ? pUser->GetUserData() : nullptr;
    const char* picture = "Room/chair.png";
    std::string name;
    // A user item without data is drawn as a free chair. The own seat is recognised by
    // m_dwOwnUserID, and SetOwnUserID redraws nothing, so set it before Rebuild or refresh
    // afterwards.
    if (pData != nullptr) {
      picture = pData->dwUserID == m_dwOwnUserID ? "Room/chair_own.png" : "Room/chair_user.png";
      if (m_Frame.IsShowUser()) name = GbToDisplay(wire::FieldText(pData->szNickName));
    }
    // Picture and text are set only when they differ, since one server message can refresh the
    // same table several times.
    if (nodes.chairs[c]->pictureName() != picture) nodes.chairs[c]->setTexture(picture);
    if (nodes.names[c]->getString() != name) nodes.names[c]->setString(name);
  }
}

engine::Node* CTableMapLayer::GetChairNode(unsigned short wTableID, unsigned short wChairID) const {
  if (wTableID >= m_Tables.size() || wChairID >= m_Tables[wTableID].chairs.size()) return nullptr;
  return m_Tables[wTableID].chairs[wChairID];
}

engine::Label* CTableMapLayer::GetChairLabel(unsigned short wTableID,
                                             unsigned short wChairID) const {
  if (wTableID >= m_Tables.size() || wChairID >= m_Tables[wTableID].names.size()) return nullptr;
  return m_Tables[wTableID].names[wChairID];
}

engine::Sprite* CTableMapLayer::GetPlayMark(unsigned short wTableID) const {
  return wTableID < m_Tables.size() ? m_Tables[wTableID].pPlay : nullptr;
}

engine::Sprite* CTableMapLayer::GetLockMark(unsigned short wTableID) const {
  return wTableID < m_Tables.size() ? m_Tables[wTableID].pLock : nullptr;
}

// The flag is set before building and stays true even if there are no chairs yet, so the next
// Rebuild registers the focus layer.
void CTableMapLayer::SetFocusActive(bool bActive) {
  if (bActive == m_bFocusActive) return;
  m_bFocusActive = bActive;
  if (bActive) {
    BuildFocus();
  } else {
    DropFocus();
  }
}

// Makes one focus item per drawn chair and links it to its neighbours by ItemOf ids. Those start
// at 1, so -1 can stand for no neighbour.
void CTableMapLayer::BuildFocus() {
  DropFocus();
  if (m_Tables.empty() || m_Tables[0].chairs.empty()) return;
  CFocusLayer* layer = CFocusLayer::create(this);
  const int nTables = static_cast<int>(m_Tables.size());
  for (int t = 0; t < nTables; ++t) {
    const int nChairs = static_cast<int>(m_Tables[t].chairs.size());
    for (int c = 0; c < nChairs; ++c) {
      // Left and right run through the chairs and on to the next table; up and down keep
      // the chair and move a row.
      const int left =
          c > 0 ? ItemOf(t, c - 1) : (t % kTablesPerRow > 0 ? ItemOf(t - 1, nChairs - 1) : -1);
      // With 4 chairs per table, right from table 0, chair 3 leads to ItemOf(1, 0) = 101. Table 3
      // ends its row, so its last chair has no right neighbour; left stops at column 0 in the same
      // way.
      const int right =
          c + 1 < nChairs
              ? ItemOf(t, c + 1)
              : (t % kTablesPerRow + 1 < kTablesPerRow && t + 1 < nTables ? ItemOf(t + 1, 0) : -1);
      // Table 5, chair 2 goes up to ItemOf(1, 2) = 103; tables 0 to 3 have nothing above.
      const int up = t >= kTablesPerRow ? ItemOf(t - kTablesPerRow, c) : -1;
      // A short last row leaves gaps: with 6 tables, table 1 leads down to table 5, but table 2
      // has nothing below.
      const int down = t + kTablesPerRow < nTables ? ItemOf(t + kTablesPerRow, c) : -1;
      layer->AddItem(m_Tables[t].chairs[c], ItemOf(t, c), up, down, left, right);
    }
  }
  CFocusMain* focus = CFocusMain::GetInstance();
  // A result other than 1 means the layer was not taken over, so it is still ours to delete.
  if (focus->AddFocusLayer(layer, kFocusLayerID, kFocusZOrder) != 1) {
    engine::log("CTableMapLayer: focus layer %d is taken", kFocusLayerID);
    delete layer;
    return;
  }
  m_bFocusActive = true;
  layer->SetFocus(true);
  layer->SetSelect(ItemOf(0, 0));
}

// Removes the focus group only if the layer found there calls back to this very map; one
// registered by another map under the same ids stays. m_bFocusActive is left alone, which lets
// Rebuild drop the focus and restore it.
void CTableMapLayer::DropFocus() {
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayerManager* group = focus->SearchManager(kFocusZOrder)) {
    CFocusLayer* layer = group->Search(kFocusLayerID);
    if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
      focus->DelZ(kFocusZOrder);
  }
  if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
}

// Aims the row's middle at the view's middle, then clamps to the scroll range. In a 600-point view
// of a 760-point container, row 2 has y = 760 - 475 = 285 and so offset 300 - 285 = 15 before the
// clamp.
void CTableMapLayer::ScrollToTable(unsigned short wTableID) {
  const engine::Size view = m_pScrollView->getViewSize();
  const float height = m_pScrollView->getContainer()->getContentSize().height;
  const int row = wTableID / kTablesPerRow;
  const float y = height - (row + 0.5f) * kRowHeight;
  float offset = view.height / 2 - y;
  const engine::Vec2 lo = m_pScrollView->minContainerOffset();
  const engine::Vec2 hi = m_pScrollView->maxContainerOffset();
  offset = std::clamp(offset, lo.y, hi.y);
  m_pScrollView->setContentOffset({0, offset});
}

// Undoes ItemOf: id 503 gives 502 / 100 = table 5 and 502 % 100 = chair 2. Ids of 0 or less are
// ignored for every event, back included.
void CTableMapLayer::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (id <= 0) return;
  const unsigned short wTable = static_cast<unsigned short>((id - 1) / kTableMaxChair);
  const unsigned short wChair = static_cast<unsigned short>((id - 1) % kTableMaxChair);
  switch (event) {
    case enFocusIn: {
      // Scrolls first, because the icon position below is computed from the new content offset.
      ScrollToTable(wTable);
      if (!m_pFocusIcon || !node) break;
      const engine::Vec2 at = m_pScrollView->getPosition() + m_pScrollView->getContentOffset();
      m_pFocusIcon->SetIconPos(node, at.x, at.y);
      break;
    }
    case enFocusOut:
      if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pFocusIcon) m_pFocusIcon->PlayAnimation();
      if (m_Choose) m_Choose(wTable, wChair);
      break;
    case enFocusBack:
      if (m_Back) m_Back();
      break;
    default:
      break;
  }
}

// A hidden map declines the touch; otherwise the start point is kept for the slide test in
// onTouchEnded.
bool CTableMapLayer::onTouchBegan(engine::Touch* touch) {
  if (!isVisibleOnScreen()) return false;
  m_TouchStart = touch->getLocation();
  return true;
}

// The lift-off point decides which chair is hit. Moving from (100, 300) to (115, 322) is 22 points
// on y, so it counts as a drag and chooses nothing.
void CTableMapLayer::onTouchEnded(engine::Touch* touch) {
  const engine::Vec2 at = touch->getLocation();
  if (std::fabs(at.x - m_TouchStart.x) > kTapSlide || std::fabs(at.y - m_TouchStart.y) > kTapSlide)
    return;
  engine::Node* container = m_pScrollView->getContainer();
  // Chairs are placed in the container's space, so converting the point there accounts for the
  // scroll offset.
  const engine::Vec2 local = container->convertToNodeSpace(at);
  for (unsigned short t = 0; t < m_Tables.size(); ++t) {
    for (unsigned short c = 0; c < m_Tables[t].chairs.size(); ++c) {
      if (m_Tables[t].chairs[c]->boundingBox().containsPoint(local)) {
        // Taken chairs are reported too, so the handler has to decide what choosing one means. The
        // first hit in table and chair order ends the search.
        if (m_Choose) m_Choose(t, c);
        return;
      }
    }
  }
}
