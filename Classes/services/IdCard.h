// The player card: head picture, name, title, score, coins, games won and lost, win rate and
// four honour medals. The own card asks the logon server for the current figures (main 2650,
// sub 3) and lets the player choose another head picture (ChangeHead, main 2650, sub 1).
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "net/ClientSocket.h"
#include "proto/CMD_IdCard.h"

// How many of the honour thresholds 1, 2000, 5000, 10000, 20000, 50000, 100000, 200000,
// 500000 and 1000000 the value reaches (unsigned comparison): 0 to 10.
int GetHonorRank(uint32_t dwValue);

class CIdCard : public engine::Layer, public NetworkDelegate {
 public:
  // Tags inside the card's background.
  static constexpr int kTagMedal = 0;     // + i (1-4)
  static constexpr int kTagExplain = 10;  // + i (1-4)
  static constexpr int kTagPerson = 90;   // the head picture on the head button
  static constexpr int kTagHint = 91;     // the change hint (own card only)
  static constexpr int kTagName = 92;
  static constexpr int kTagGold = 93;
  static constexpr int kTagScore = 95;
  static constexpr int kTagWon = 96;
  static constexpr int kTagLost = 97;
  static constexpr int kTagRate = 98;
  static constexpr int kTagTitle = 99;
  static constexpr int kTagMenu = 100;
  // Tags in the card's menu.
  static constexpr int kTagHeadButton = 1;
  static constexpr int kTagClose = 99;
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;
  static constexpr int kChooserZ = 100;

  static engine::RefPtr<CIdCard> create();
  // A card with these figures added to `parent` at z order `z` with tag `tag` (the table's
  // seats open theirs so); returns it, nullptr without a parent.
  static CIdCard* ShowOn(engine::Node* parent, const Person_CIdCard_Info& info, int z, int tag);

  // The figures to show (a copy). Before the card enters a scene, or any time later.
  void SetInfo(const Person_CIdCard_Info& info);
  const Person_CIdCard_Info& GetInfo() const { return m_Info; }
  // Set by the hall and the room list for the own card: entering asks the server.
  void SetQueryFlag(bool query) { m_bQuery = query; }
  bool GetQueryFlag() const { return m_bQuery; }

  // Negative won, lost and honour values become 0 (on entry).
  void DataInit();
  // Face 1-5: shows "IdCard/person_<face>.png", wHeadIndex = face - 1 and the global user
  // record's dwHeadIndex = face. Any other value changes nothing.
  void SetFace(int face);
  // Connects to the logon server and sends the chosen head picture (main 2650, sub 1).
  void SendChangeHead(int face);

  // Builds the card (once), runs DataInit and, with the query flag, sends the card query.
  void onEnter() override;
  void onExit() override;  // stops receiving network events

  // Touches: a touch that begins on medal i shows its explanation until it ends.
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onTouchCancelled(engine::Touch* touch) override;

  // Network: main 2650 sub 3 goes to OnSocketSubIdCard; main 0xFFFF takes the waiting layer
  // down; everything else is ignored. Answers true.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  // The card reply: at least 12 bytes (won, lost, score), else false and nothing changes.
  bool OnSocketSubIdCard(const void* pData, unsigned short wDataSize);

  // ---- What the card shows (nullptr before it is built) ----
  engine::Sprite* GetBackground() const { return m_pBackground; }
  engine::Node* GetElement(int tag) const;  // a child of the background by tag
  engine::Label* GetLabel(int tag) const;
  engine::MenuItem* GetHeadButton() const { return m_pHeadButton; }
  engine::MenuItem* GetCloseButton() const { return m_pCloseButton; }
  // The text shown for a figure: "%d", empty for -1.
  static std::string CountText(int32_t value);
  // The win rate "%.2f%%", empty when there are no games (or a count is unknown).
  static std::string RateText(int32_t won, int32_t lost);

 private:
  CIdCard() = default;
  void Build();
  void Refresh();  // the reply-dependent labels, the head picture and the medals
  void ShowExplain(int medal);
  void HideExplains();
  void RemoveLoading();
  void menuHeadCallback(engine::Object* sender);
  void menuCloseCallback(engine::Object* sender);

  Person_CIdCard_Info m_Info{};
  bool m_bQuery = false;
  bool m_bBuilt = false;
  bool m_bQueried = false;
  engine::Sprite* m_pBackground = nullptr;  // children (owned by the tree)
  engine::Sprite* m_pPerson = nullptr;
  engine::MenuItem* m_pHeadButton = nullptr;
  engine::MenuItem* m_pCloseButton = nullptr;
};

// The head-picture chooser of the own card: five pictures, the current one marked.
class ChangeHead : public engine::Layer {
 public:
  static constexpr int kTagBack = 99;    // menu tags 1-5: the pictures
  static constexpr int kTagMark = 50;    // the current-head mark, child of the frame
  static constexpr int kTagPerson = 60;  // + k: the pictures on the buttons
  static constexpr int kTouchPriority = -140;
  static constexpr int kMenuPriority = -142;

  // A chooser for `card`; the card adds it as its own child, so the card outlives it.
  static engine::RefPtr<ChangeHead> create(CIdCard* card = nullptr);
  void onEnter() override;
  bool onTouchBegan(engine::Touch* touch) override;  // takes every touch

  // Choosing picture k (1-5): SetFace(k) on the card, the change sent, the chooser closed.
  void Choose(int k);

  engine::Sprite* GetFrame() const { return m_pFrame; }
  engine::MenuItem* GetButton(int tag) const;
  CIdCard* GetCard() const { return m_pCard; }

 private:
  ChangeHead() = default;
  void menuChooseCallback(engine::Object* sender);
  void menuBackCallback(engine::Object* sender);

  CIdCard* m_pCard = nullptr;
  engine::Sprite* m_pFrame = nullptr;
  engine::Menu* m_pMenu = nullptr;
  bool m_bBuilt = false;
};
