// IGameClientCommands: what the table screen asks of the game controller — its buttons,
// its keys and the hand control's selection changes. Each command checks that it may act
// now (its button shown and enabled, the argument in range) and otherwise does nothing.
#pragma once

#include <cstdint>

#include "client/CardControl.h"

class IGameClientCommands : public IHandControlSink {
 public:
  // Start (the start button): the table cleared, ready for the next deal.
  virtual void OnStart() = 0;
  // Play the selected cards (the play button).
  virtual void OnOutCard() = 0;
  // Pass (the pass button).
  virtual void OnPassCard() = 0;
  // A bid of 1, 2, 3 points or BID_PASS (the bid buttons); any other value does nothing.
  virtual void OnLandScore(std::uint8_t cbScore) = 0;
  // The hint: a beating play selected, or a pass when there is none.
  virtual void OnAutoOutCard() = 0;
  // Automatic play on or off (the trustee buttons).
  virtual void OnTrustee(bool bTrustee) = 0;
  // Sorts the own hand in the current order; the other order next time.
  virtual void OnSortCard() = 0;
  // Shows the first previous play for a while.
  virtual void OnTheLast() = 0;
  // Shows the own deal again, face up.
  virtual void OnShowDeal() = 0;
  // A category hint, 0..5 (the tool buttons); any other category does nothing.
  virtual void OnSearchCard(int nCategory) = 0;
  // Continue after a game end (the continue button).
  virtual void OnContinue() = 0;
  // Change table after a game end (the change-table button).
  virtual void OnChangeTable() = 0;
  // Leave: with bAsk a question first (the leave button, the back key), else at once (the
  // exit button).
  virtual void OnCloseGame(bool bAsk) = 0;
  // A stock phrase chosen in the chat panel.
  virtual void OnChat(std::uint8_t cbPhraseIndex) = 0;

 protected:
  ~IGameClientCommands() = default;
};
