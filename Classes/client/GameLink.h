// IGameLink: how the game controller reaches its table, and everything that differs between
// the offline and the online game.
//
//   COfflineGameLink  chair 0 of the in-process table (CTableFrameSink) of the same scene:
//                     requests go to the table, its messages wait in the link's queue until
//                     the controller's pump hands them on one per run; three local users.
//   COnlineGameLink   the client kernel (CClientKernel) inside the room screen: requests go
//                     through the kernel to the server, messages arrive from the kernel; the
//                     kernel holds the users and the game status.
//
// The controller makes one link when it is created (the mode is fixed then) and wires it
// with SetTableFrameSink or SetClientKernel. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "common/Random48.h"
#include "proto/CMD_Game.h"
#include "proto/IPCMessages.h"
#include "table/TableSeat.h"

class CTableFrameSink;
class CClientKernel;

// What a link hands back to its controller.
class IGameLinkSink {
 public:
  // One card-game message of the table (offline, from the pump); false when refused.
  virtual bool OnGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
  // Leaving the offline game: the table screen closes.
  virtual void OnGameClose() = 0;

 protected:
  ~IGameLinkSink() = default;
};

class IGameLink {
 public:
  virtual ~IGameLink() = default;

  // ---- Requests ----------------------------------------------------------------------------
  // A card-game request (SUB_C_*, SUB_TRUSTEE) of the own chair.
  virtual bool SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
  // Ready for the next game: offline SUB_C_START to the table, online SUB_FRAME_READY.
  virtual bool SendUserReady() = 0;
  // A stock phrase to the table (online only; offline nothing is sent).
  virtual bool SendChat(BYTE cbPhraseIndex) = 0;
  // Leaves the game: offline the screen closes (IGameLinkSink::OnGameClose), online the
  // room is asked to close the session.
  virtual void LeaveGame() = 0;

  // ---- Incoming messages -------------------------------------------------------------------
  // Offline: the table hands a record, copied into the queue; online refused.
  virtual bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
  // One queued message to the sink (offline); nothing online.
  virtual void PumpMessage() = 0;
  virtual INT_PTR GetQueueCount() const = 0;

  // ---- Users and chairs ----------------------------------------------------------------------
  // The player's chair: 0 offline, the kernel's online (INVALID_CHAIR without an own record).
  virtual WORD GetMeChairID() const = 0;
  // The user at a chair: the local record offline, the kernel's online; nullptr for none.
  virtual tagUserData* GetUserData(WORD wChairID) = 0;
  // Offline: the three local users, faces drawn from Random; online nothing.
  virtual void InitUsers(CRandom48& Random) = 0;
  // The chair the player sits at once SeatUsersForDeal has seated the deal's users.
  virtual WORD MeChairAfterDeal(const CMD_S_Deal& Deal) const = 0;
  // Online: the users named by the deal are seated at its chairs; offline nothing.
  virtual void SeatUsersForDeal(const CMD_S_Deal& Deal) = 0;
  // The game end's score of a chair: offline added to the local record's coins; online the
  // server's score messages follow instead.
  virtual void AddGameScore(WORD wChairID, std::int32_t lScore) = 0;
  // The player's coins shown on the table.
  virtual std::int32_t GetOwnGold() const = 0;
  // The number shown top left (GB18030): offline a fixed text, online the displayed number.
  virtual std::string GetOwnNumber() const = 0;
  // The users are the three local records (offline): the opponents' figures come with the
  // start button and their player cards show those figures.
  virtual bool HasLocalUsers() const = 0;

  // ---- Game status -------------------------------------------------------------------------
  // Offline kept here; online the kernel's.
  virtual void SetGameStatus(BYTE cbGameStatus) = 0;
  virtual BYTE GetGameStatus() const = 0;

  // ---- What differs between the modes -------------------------------------------------------
  // The table's generator once wired (offline), so the table, its robots and the controller
  // draw from one sequence; nullptr when the controller draws from its own.
  virtual CRandom48* GetRandom() const = 0;
  // The start button takes the remote's focus when the screen opens (offline).
  virtual bool StartButtonTakesFocus() const = 0;
  // Continue after a game end is a new start (offline); online it resets the table and
  // sends SUB_C_CONTINUE.
  virtual bool ContinueStartsAnew() const = 0;
  // No continue and no exit button after a game end in a room of this kind (online, the
  // countdown rooms).
  virtual bool HidesEndButtons(WORD wRoomKind) const = 0;
  // Leaving now costs a penalty (online during a game): the question warns of it.
  virtual bool LeaveNeedsWarning() const = 0;
  // A chat panel with stock phrases (online).
  virtual bool HasChat() const = 0;
};

// The offline link: chair 0 of the in-process table.
class COfflineGameLink final : public IGameLink {
 public:
  explicit COfflineGameLink(IGameLinkSink& Sink) : m_Sink(Sink) {}
  ~COfflineGameLink() override = default;

  // The table (and with it its generator); nullptr unwires.
  void SetTableFrameSink(CTableFrameSink* pTableFrameSink);
  CTableFrameSink* GetTableFrameSink() const { return m_pTableFrameSink; }

  bool SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  bool SendUserReady() override;
  bool SendChat(BYTE) override { return false; }
  void LeaveGame() override { m_Sink.OnGameClose(); }
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  void PumpMessage() override;
  INT_PTR GetQueueCount() const override { return m_ReceiveQueue.GetCount(); }
  WORD GetMeChairID() const override { return 0; }
  tagUserData* GetUserData(WORD wChairID) override;
  void InitUsers(CRandom48& Random) override;
  WORD MeChairAfterDeal(const CMD_S_Deal&) const override { return GetMeChairID(); }
  void SeatUsersForDeal(const CMD_S_Deal&) override {}
  void AddGameScore(WORD wChairID, std::int32_t lScore) override;
  std::int32_t GetOwnGold() const override;
  std::string GetOwnNumber() const override;
  bool HasLocalUsers() const override { return true; }
  void SetGameStatus(BYTE cbGameStatus) override { m_cbGameStatus = cbGameStatus; }
  BYTE GetGameStatus() const override { return m_cbGameStatus; }
  CRandom48* GetRandom() const override { return m_pRandom; }
  bool StartButtonTakesFocus() const override { return true; }
  bool ContinueStartsAnew() const override { return true; }
  bool HidesEndButtons(WORD) const override { return false; }
  bool LeaveNeedsWarning() const override { return false; }
  bool HasChat() const override { return false; }

 private:
  IGameLinkSink& m_Sink;
  CTableFrameSink* m_pTableFrameSink = nullptr;
  CRandom48* m_pRandom = nullptr;
  CReceiveQueue m_ReceiveQueue;
  BYTE m_cbGameStatus = GAME_STATUS_FREE;
  // The record is packed; aligned like a heap record, its fields sit at their natural
  // alignment, so callers may bind references to them.
  alignas(8) tagUserData m_LocalUser[GAME_PLAYER] = {};
};

// The online link: the client kernel.
class COnlineGameLink final : public IGameLink {
 public:
  COnlineGameLink() = default;
  ~COnlineGameLink() override = default;

  void SetClientKernel(CClientKernel* pClientKernel) { m_pClientKernel = pClientKernel; }
  CClientKernel* GetClientKernel() const { return m_pClientKernel; }

  bool SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  bool SendUserReady() override;
  bool SendChat(BYTE cbPhraseIndex) override;
  void LeaveGame() override;
  bool OnReceiveMessage(WORD, const void*, WORD) override { return false; }
  void PumpMessage() override {}
  INT_PTR GetQueueCount() const override { return 0; }
  WORD GetMeChairID() const override;
  tagUserData* GetUserData(WORD wChairID) override;
  void InitUsers(CRandom48&) override {}
  WORD MeChairAfterDeal(const CMD_S_Deal& Deal) const override;
  void SeatUsersForDeal(const CMD_S_Deal& Deal) override;
  void AddGameScore(WORD, std::int32_t) override {}
  std::int32_t GetOwnGold() const override;
  std::string GetOwnNumber() const override;
  bool HasLocalUsers() const override { return false; }
  void SetGameStatus(BYTE cbGameStatus) override;
  BYTE GetGameStatus() const override;
  CRandom48* GetRandom() const override { return nullptr; }
  bool StartButtonTakesFocus() const override { return false; }
  bool ContinueStartsAnew() const override { return false; }
  bool HidesEndButtons(WORD wRoomKind) const override;
  bool LeaveNeedsWarning() const override;
  bool HasChat() const override { return true; }

 private:
  CClientKernel* m_pClientKernel = nullptr;
  BYTE m_cbGameStatus = GAME_STATUS_FREE;  // until a kernel is wired
};
