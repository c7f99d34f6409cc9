// The table map of a room: a fixed number of tables with a fixed number of chairs each (from
// the room information). CTableFrame keeps one CTableView per table: who sits on which chair,
// whether the table is locked or playing, its two base-score values and the marks the room's
// game masters put on it. The views hold data only; CTableMapLayer draws the map and lets the
// remote walk its tables and chairs.
//
// Every table id and chair id is checked against the counts before it indexes anything. The
// items on chairs belong to the room's user manager; the map only points to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/UserManager.h"
#include "proto/CMD_ServerList.h"

inline constexpr unsigned short kTableMaxChair = 100;  // chairs a table view can hold

class ITableFrameView;

// The attributes of one table.
struct tagTableAttrib {
  bool bPassFlag;
  bool bPlayFlag;
  unsigned short wTableID;
  unsigned short wChairCount;
  char szTableNote[64];
};

class ITableView {
 public:
  virtual void InitTableView(unsigned short, unsigned short, ITableFrameView*) {}
  virtual bool SetUserInfo(unsigned short, IUserItem*) { return false; }
  virtual void SetHoverChairID(unsigned short) {}
  virtual void SetPlayFlag(bool) {}
  virtual void SetPassFlag(bool) {}
  virtual void SetTableNote(const char*) {}
  virtual void SetBaseScore(long, long) {}
  virtual void SetLandEXMingFlag(unsigned char) {}
  virtual IUserItem* GetUserInfo(unsigned short) { return nullptr; }
  virtual unsigned short GetNullChairCount(unsigned short&) { return 0; }
  virtual bool QueryFocusFrame() { return false; }
  virtual unsigned short QueryHoverChairID() { return 0; }
  virtual bool QueryPlayFlag() { return false; }
  virtual bool QueryPassFlag() { return false; }
  virtual const tagTableAttrib* GetTableAttrib() { return nullptr; }

 protected:
  ~ITableView() = default;
};

class CTableView : public ITableView {
 public:
  CTableView();
  CTableView(const CTableView&) = delete;
  CTableView& operator=(const CTableView&) = delete;

  // Stores the id, the chair count (at most 100 are kept) and the frame; clears the GM marks
  // and the land-ex-ming flag (the round count stays).
  void InitTableView(unsigned short wTableID, unsigned short wChairCount,
                     ITableFrameView* pFrame) override;
  // False for a chair above 99; else stores the item (null frees the chair) and notifies.
  bool SetUserInfo(unsigned short wChairID, IUserItem* pIUserItem) override;
  void SetHoverChairID(unsigned short wHoverChair) override;
  void SetPlayFlag(bool bPlaying) override;
  void SetPassFlag(bool bPass) override;
  void SetTableNote(const char* pszNote) override;
  void SetBaseScore(long lBaseScore1, long lBaseScore2) override;
  void SetLandEXMingFlag(unsigned char cbFlag) override { m_cbLandEXMingFlag = cbFlag; }
  IUserItem* GetUserInfo(unsigned short wChairID) override;
  // The free chairs among the first chair-count ones; the highest free chair (0xFFFF when
  // none) in wNullChairID.
  unsigned short GetNullChairCount(unsigned short& wNullChairID) override;
  bool QueryFocusFrame() override { return m_bFocus; }
  unsigned short QueryHoverChairID() override { return m_wHoverChair; }
  bool QueryPlayFlag() override { return m_Attrib.bPlayFlag; }
  bool QueryPassFlag() override { return m_Attrib.bPassFlag; }
  const tagTableAttrib* GetTableAttrib() override { return &m_Attrib; }
  virtual ~CTableView() = default;
  void SetGMTableMark(bool bMark);
  void SetGMTablePwdMark(bool bMark) { m_bGMTablePwdMark = bMark; }
  void SetGMLookOnPwdMark(bool bMark) { m_bGMLookOnPwdMark = bMark; }
  void SetGMGoldLimitMark(bool bMark) { m_bGMGoldLimitMark = bMark; }
  bool GetGMTablePwdMark() const { return m_bGMTablePwdMark; }
  bool GetGMLookOnPwdMark() const { return m_bGMLookOnPwdMark; }
  bool GetGMGoldLimitMark() const { return m_bGMGoldLimitMark; }
  void SetGMTableRound(unsigned char cbRound) { m_cbGMTableRound = cbRound; }
  unsigned char GetGMTableRound() const { return m_cbGMTableRound; }

  bool GetGMTableMark() const { return m_bGMTableMark; }
  unsigned char GetLandEXMingFlag() const { return m_cbLandEXMingFlag; }
  long GetBaseScore(int nIndex) const { return nIndex == 0 ? m_lBaseScore[0] : m_lBaseScore[1]; }
  void SetKindValue(unsigned short wKindValue) { m_wKindValue = wKindValue; }
  unsigned short GetKindValue() const { return m_wKindValue; }

 private:
  void Notify(bool bMustUpdate);

  bool m_bFocus = false;
  unsigned short m_wHoverChair = 0xFFFF;
  ITableFrameView* m_pFrame = nullptr;
  tagTableAttrib m_Attrib{};
  IUserItem* m_pChairUser[kTableMaxChair] = {};
  long m_lBaseScore[2] = {};
  bool m_bGMTableMark = false, m_bGMTablePwdMark = false, m_bGMLookOnPwdMark = false,
       m_bGMGoldLimitMark = false;
  unsigned char m_cbLandEXMingFlag = 0;
  unsigned char m_cbGMTableRound = 0;
  unsigned short m_wKindValue = 0;
};

class ITableFrameView {
 public:
  virtual bool InitTableFrame(unsigned short, unsigned short, bool, const tagGameKind*,
                              unsigned short, bool) {
    return false;
  }
  virtual void DestroyTableFrame() {}
  virtual void UpdateTableView(unsigned short, bool) {}
  virtual ITableView* GetTableArrayPtr(unsigned short) { return nullptr; }
  virtual bool ShowUserInfo(bool) { return false; }
  virtual bool EnsureVisibleTable(unsigned short) { return false; }
  virtual unsigned short GetTableCount() { return 0; }
  virtual unsigned short GetChairCount() { return 0; }
  virtual bool SetUserInfo(unsigned short, unsigned short, IUserItem*) { return false; }
  virtual void SetPlayFlag(unsigned short, bool) {}
  virtual void SetPassFlag(unsigned short, bool) {}
  virtual void SetBaseScore(unsigned short, long, long) {}
  virtual void SetLandExMingFlag(unsigned short, unsigned char) {}
  virtual IUserItem* GetUserInfo(unsigned short, unsigned short) { return nullptr; }
  virtual unsigned short GetNullChairCount(unsigned short, unsigned short&) { return 0; }
  virtual bool QueryPlayFlag(unsigned short) { return false; }
  virtual bool QueryPassFlag(unsigned short) { return false; }
  virtual const tagTableAttrib* GetTableAttrib(unsigned short) { return nullptr; }

 protected:
  ~ITableFrameView() = default;
};

// The table pictures (none are loaded here).
class CTableResource {
 public:
  bool LoadFromFiles(bool, const char*, unsigned short, unsigned short, bool) { return false; }
  void DestroyResource() {}
};

class CTableFrame : public ITableFrameView {
 public:
  // Told when a table's view changed (the drawn map follows).
  using UpdateListener = std::function<void(unsigned short wTableID)>;

  CTableFrame() = default;
  CTableFrame(const CTableFrame&) = delete;
  CTableFrame& operator=(const CTableFrame&) = delete;

  // Keeps the counts and flags, makes the views (a chair count above 100 keeps 100 chairs)
  // and gives each the kind record's first word. True.
  bool InitTableFrame(unsigned short wTableCount, unsigned short wChairCount, bool bAnonymous,
                      const tagGameKind* pGameKind, unsigned short wServerType,
                      bool bQueueMode) override;
  void DestroyTableFrame() override;
  void UpdateTableView(unsigned short wTableID, bool bMustUpdate) override;
  // The view of a table, or null for a table id at or above the count.
  CTableView* GetTableArrayPtr(unsigned short wTableID) override;
  bool ShowUserInfo(bool bShowUser) override;
  bool EnsureVisibleTable(unsigned short wTableID) override { return wTableID < m_wTableCount; }
  unsigned short GetTableCount() override { return m_wTableCount; }
  unsigned short GetChairCount() override { return m_wChairCount; }
  bool SetUserInfo(unsigned short wTableID, unsigned short wChairID,
                   IUserItem* pIUserItem) override;
  void SetPlayFlag(unsigned short wTableID, bool bPlaying) override;
  void SetPassFlag(unsigned short wTableID, bool bPass) override;
  void SetBaseScore(unsigned short wTableID, long lBaseScore1, long lBaseScore2) override;
  void SetLandExMingFlag(unsigned short wTableID, unsigned char cbFlag) override;
  IUserItem* GetUserInfo(unsigned short wTableID, unsigned short wChairID) override;
  unsigned short GetNullChairCount(unsigned short wTableID, unsigned short& wNullChairID) override;
  bool QueryPlayFlag(unsigned short wTableID) override;
  bool QueryPassFlag(unsigned short wTableID) override;
  const tagTableAttrib* GetTableAttrib(unsigned short wTableID) override;
  virtual ~CTableFrame();
  void SetGMTableMark(unsigned short wTableID, bool bMark);
  void SetGMTablePwdMark(unsigned short wTableID, bool bMark);
  void SetGMLookOnPwdMark(unsigned short wTableID, bool bMark);
  void SetGMGoldLimitMark(unsigned short wTableID, bool bMark);
  bool GetGMTablePwdMark(unsigned short wTableID);
  bool GetGMLookOnPwdMark(unsigned short wTableID);
  bool GetGMGoldLimitMark(unsigned short wTableID);
  void SetGMTableRound(unsigned short wTableID, unsigned char cbRound);
  unsigned char GetGMTableRound(unsigned short wTableID);
  bool IsHappyNine() const { return false; }

  bool IsShowUser() const { return m_bShowUser; }
  bool IsAnonymous() const { return m_bAnonymous; }
  void SetUpdateListener(UpdateListener listener) { m_Listener = std::move(listener); }

  // ---- The table messages (main 4); each size-checked, false (nothing changed) when short ----
  // 4 / 100: every table; the round count of entry 0 in `cbRoundOfFirst`.
  bool OnTableInfo(const void* pData, std::size_t wDataSize, unsigned char& cbRoundOfFirst);

 private:
  unsigned short m_wSelectTable = 0xFFFF, m_wSelectChair = 0xFFFF, m_wSelectHover = 0xFFFF;
  unsigned short m_wServerType = 0;
  unsigned short m_wKindID = 0;
  bool m_bQueueMode = false;
  bool m_bShowUser = false;
  bool m_bAnonymous = false;
  unsigned short m_wChairCount = 0;
  unsigned short m_wTableCount = 0;
  CTableResource m_TableResource;
  std::unique_ptr<CTableView[]> m_pTableViewArray;
  UpdateListener m_Listener;
};

// ---- The drawn map ----------------------------------------------------------------------------

// Tables in rows, each a table picture with its number and its chairs around it; a taken
// chair shows the name of its user once the frame shows users (ShowUserInfo), the player's
// own seat stands out, a playing table carries the
// playing mark and a locked one the lock. The remote walks the chairs (focus items, one per
// chair) and enter chooses one. The map is laid out once for the frame's counts and updated
// per table as the frame reports changes.
class CTableMapLayer : public engine::Layer, public CFocusCallBack {
 public:
  // Its own group above the game table's, which registers when the room is entered.
  static constexpr int kFocusLayerID = 50;
  static constexpr int kFocusZOrder = 50;
  static constexpr int kTablesPerRow = 4;
  static constexpr float kRowHeight = 190;
  static constexpr int kTagFocusIcon = 40;
  static constexpr int kIconZOrder = 9999;
  // Focus item of a chair: table * 100 + chair + 1.
  static int ItemOf(unsigned short wTableID, unsigned short wChairID) {
    return wTableID * kTableMaxChair + wChairID + 1;
  }

  using ChooseChair = std::function<void(unsigned short wTableID, unsigned short wChairID)>;
  using Back = std::function<void()>;

  static engine::RefPtr<CTableMapLayer> create(CTableFrame& Frame, ChooseChair choose);
  ~CTableMapLayer() override;

  // Builds the tables for the frame's counts (again after a new room information).
  void Rebuild();
  // Redraws one table from the frame.
  void RefreshTable(unsigned short wTableID);
  // The player's own user id: its seat is drawn apart.
  void SetOwnUserID(std::uint32_t dwUserID) { m_dwOwnUserID = dwUserID; }
  // The back key on the map (the room is left).
  void SetBackHandler(Back back) { m_Back = std::move(back); }
  // Registers (or drops) the map's focus layer.
  void SetFocusActive(bool bActive);
  bool IsFocusActive() const { return m_bFocusActive; }

  engine::Node* GetChairNode(unsigned short wTableID, unsigned short wChairID) const;
  engine::Label* GetChairLabel(unsigned short wTableID, unsigned short wChairID) const;
  engine::Sprite* GetPlayMark(unsigned short wTableID) const;
  engine::Sprite* GetLockMark(unsigned short wTableID) const;
  engine::ScrollView* GetScrollView() const { return m_pScrollView; }
  int GetBuiltTables() const { return static_cast<int>(m_Tables.size()); }

  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onExit() override;

 private:
  CTableMapLayer(CTableFrame& Frame, ChooseChair choose);
  struct tagTableNodes {
    engine::Sprite* pTable = nullptr;
    engine::Sprite* pPlay = nullptr;
    engine::Sprite* pLock = nullptr;
    std::vector<engine::Sprite*> chairs;
    std::vector<engine::Label*> names;
  };
  engine::Vec2 ChairOffset(unsigned short wChairID) const;
  void BuildFocus();
  void DropFocus();
  // Keeps the focused chair's row inside the view.
  void ScrollToTable(unsigned short wTableID);

  CTableFrame& m_Frame;
  ChooseChair m_Choose;
  Back m_Back;
  std::uint32_t m_dwOwnUserID = 0;
  engine::ScrollView* m_pScrollView = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
  std::vector<tagTableNodes> m_Tables;
  bool m_bFocusActive = false;
  engine::Vec2 m_TouchStart;
};
