// The lucky hand: the daily duties, their progress on a thermometer and the five prize boxes
// that become ready as it grows; a ready box opens once for its prizes. Prizes the player did
// not collect in time come back as one lump in the lost-prize dialog (CTotalPrize).
//
// The screen shows the lucky-hand block of the global state (the room list fetched it) and
// sends the take requests (main 2649: sub 2 a box, sub 3 the lost prizes), each over a fresh
// short connection to the logon server; the prizes go into the global user record at once and
// fly up from the middle of the screen one after another.
//
// Focus (remote control): group 19432 with the close button (item 1) and the boxes (box k is
// item 7 - k); the lost-prize dialog has group 19444 with its take button (item 10).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/ClientSocket.h"
#include "proto/CMD_Activity.h"

// One queued prize animation.
struct tagPlayPrize {
  uint8_t cbKind;  // 1-8, as the prize kinds of a box
  int32_t lValue;  // coins or coupons, or days
};

class CLuckHandView;

// The lost-prize dialog: the seven shown totals and the take button.
class CTotalPrize : public engine::Layer, public CFocusCallBack {
 public:
  static constexpr int kFocusGroup = 19444;
  static constexpr int kItemTake = 10;
  static constexpr int kTagMenu = 1;
  static constexpr int kTagTake = 2;         // in the menu
  static constexpr int kTagFirstTotal = 20;  // + 0-6: coins, coupons, card days, four member days
  static constexpr int kTagIcon = 30;
  static constexpr int kTouchPriority = -140;
  static constexpr int kMenuPriority = -142;

  static engine::RefPtr<CTotalPrize> create();
  void SetParentView(CLuckHandView* view) { m_pParent = view; }

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(engine::Touch* touch) override;  // takes every touch
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // Removes the focus group and asks for the lost prizes through the parent view.
  void Take();
  engine::MenuItem* GetTakeButton() const { return m_pTake; }
  engine::Label* GetTotal(int i) const;  // i 0-6
  CFocusIcon* GetFocusIcon() const { return m_pIcon; }

 private:
  CTotalPrize() = default;
  void ReleaseFocus();

  CLuckHandView* m_pParent = nullptr;
  bool m_bBuilt = false;
  bool m_bFocusUp = false;
  engine::MenuItem* m_pTake = nullptr;
  CFocusIcon* m_pIcon = nullptr;
};

class CLuckHandView : public engine::Layer, public NetworkDelegate, public CFocusCallBack {
 public:
  static constexpr int kTagView = 7300;  // the layer in its scene
  static constexpr int kFocusGroup = 19432;
  static constexpr int kItemClose = 1;
  static constexpr int kTagMenu = 1;
  static constexpr int kTagClose = 0;           // in the menu; box k has tag k
  static constexpr int kTagFirstHand = 7985;    // flying hand of box k: 7985 - k
  static constexpr int kTagFirstFinish = 7970;  // the taken stamp of box k: 7970 + k
  static constexpr int kTagProgress = 40;
  static constexpr int kTagBar = 41;
  static constexpr int kTagFirstDuty = 50;  // count label of duty i: 50 + i
  static constexpr int kTagTotalPrize = 100;
  static constexpr int kTotalPrizeZOrder = 100;
  static constexpr int kTagIcon = 60;
  static constexpr int kTagFirstAnim = 8000;  // the prize animations in flight
  static constexpr float kPrizeInterval = 0.3f;
  static constexpr int kDaySeconds = 86400;

  static engine::RefPtr<engine::Scene> Create();
  static engine::RefPtr<CLuckHandView> create();

  // The target of duty i (1-9): 12 for duties 1-3 and 8-9, 10 for duties 4-7.
  static int DutyTarget(int i);
  // The count shown for duty i of the block: the larger of its two values, never above the
  // target.
  static int DutyShown(const tagLuckHandInfo& info, int i);
  // The thermometer's figure: the shown counts together, at most 100.
  static int Progress(const tagLuckHandInfo& info);
  // The picture and text of a prize kind 1-8 with its value; false for another kind.
  static bool PrizeLook(int kind, int32_t value, std::string& picture, std::string& text);
  // The lucky-hand block of the global state.
  static tagLuckHandInfo StoredInfo();

  // ---- Requests ----
  // Closes any connection, makes the view the handler, connects to the logon server, sends.
  bool SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                unsigned short wDataSize);
  // Box k (1-5) when it is ready: its hand hidden, the take sent. False otherwise.
  bool TakeBox(int k);
  void TakeLostPrizes();  // sub 3, for the lost-prize dialog

  // ---- Network ----
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // A prize reply of sub 2 or 3: exactly 40 bytes (and for sub 2 a box 1-5), else false and
  // nothing changes.
  bool OnPrizeReply(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);

  // ---- Prize animations ----
  void PlayPrizeAnim(uint8_t cbKind, int32_t lValue);
  void PlayPrizeAnimFinish(engine::Node* node);
  const std::vector<tagPlayPrize>& GetQueue() const { return m_Queue; }

  // ---- Screen ----
  void onEnter() override;
  void onExit() override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int code) override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  engine::MenuItem* GetButton(int tag) const;  // 0 close, 1-5 the boxes
  engine::Node* GetHand(int k) const { return getChildByTag(kTagFirstHand - k); }
  engine::Node* GetFinish(int k) const { return getChildByTag(kTagFirstFinish + k); }
  CTotalPrize* GetTotalPrize() const;
  engine::Label* GetDutyLabel(int i) const;
  engine::Label* GetProgressLabel() const;
  CFocusIcon* GetFocusIcon() const { return m_pIcon; }

 private:
  CLuckHandView() = default;
  void Build();
  void BuildBoxes(const tagLuckHandInfo& info);
  void BuildFocus();
  void EnableButtons(bool on);
  void MarkTaken(int k);
  void Leave();
  void Queue(uint8_t cbKind, int32_t lValue);
  void OnPrizeTick(float dt);

  std::vector<tagPlayPrize> m_Queue;
  bool m_bBuilt = false;
  bool m_bFocusUp = false;
  bool m_bTicking = false;
  engine::Menu* m_pMenu = nullptr;
  CFocusIcon* m_pIcon = nullptr;
};
