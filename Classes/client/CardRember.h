// The card recorder panel of the table screen: 15 counters, one per rank, showing either
// how many cards of each rank are still out (remaining mode) or how many have been played
// (played mode). The panel's own button switches the mode, which is stored in the settings
// key "CardRemberType"; the panel always opens in remaining mode.
//
// Rank slots, left to right: 0..10 for 3..K (face - 3), 11 the ace, 12 the two, 13 the
// small joker, 14 the big joker.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "rules/CardLogic.h"

class CCardRember : public engine::Layer {
 public:
  static constexpr int kSlotCount = 15;
  static constexpr int kTagBackground = 1;
  static constexpr int kTagLabel = 10;  // + slot
  static constexpr int kTagMenu = 2;
  static constexpr int kTagShowRemain = 3;  // "cjcard_yc.png": shown in played mode
  static constexpr int kTagShowPlayed = 4;  // "cjcard_sy.png": shown in remaining mode
  static constexpr const char* kTypeKey = "CardRemberType";
  static constexpr const char* kBackground = "gamescene/cjcard_counter_bg.png";
  static constexpr const char* kShowRemainButton = "gamescene/cjcard_yc.png";
  static constexpr const char* kShowPlayedButton = "gamescene/cjcard_sy.png";
  static constexpr const char* kLabelFont = "Arial";

  // Builds the panel in remaining mode (stored as 1 in "CardRemberType") and runs InitCtrl.
  static engine::RefPtr<CCardRember> create();

  // Played counts 0, remaining 4 per rank and 1 per joker; redraw.
  void InitCtrl();
  // Counts the played cards: each card's slot loses one remaining and gains one played.
  // Nothing for no cards or a count of 0; bytes that are no card are skipped, and no
  // count leaves 0..full.
  void SetOutCard(const BYTE cbCardData[], int nCardCount);
  // Switches the mode, swaps the buttons, stores the mode, redraws (the buttons' action).
  void SetShowRemain(bool bShowRemain);
  // Each label shows its count in the colour and size of its state.
  void ResetTTF();

  bool IsShowRemain() const { return m_bShowRemain != 0; }
  uint8_t GetPlayedCount(int nSlot) const;  // 0 outside 0..14
  uint8_t GetRemainCount(int nSlot) const;
  engine::Label* GetLabel(int nSlot) const;  // nullptr outside 0..14
  engine::MenuItem* GetButton(int nTag) const;

  // The slot of a card byte, or -1 for a byte that is no card.
  static int CardSlot(BYTE cbCard);
  // The full count of a slot: 4, or 1 for a joker.
  static uint8_t FullCount(int nSlot) { return nSlot >= 13 ? 1 : 4; }

 private:
  CCardRember() = default;
  void Build();
  void menuModeCallback(engine::Object* sender);

  uint8_t m_cbPlayedCount[kSlotCount] = {};
  uint8_t m_cbRemainCount[kSlotCount] = {};
  uint8_t m_bShowRemain = 1;
  engine::Label* m_pLabels[kSlotCount] = {};  // children (owned by the tree)
  engine::MenuItem* m_pShowRemain = nullptr;
  engine::MenuItem* m_pShowPlayed = nullptr;
};
