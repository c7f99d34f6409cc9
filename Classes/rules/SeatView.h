// CSeatView: what one seat can know about a game, kept up to date from the game's public
// events: its own hand, the bids, the landlord and the bottom cards once shown, and every
// play and pass so far. It never holds another seat's hand, so a robot that decides from a
// view plays fair.
//
// Every event is checked completely before anything changes: an event that cannot happen in
// the game as seen so far returns false and changes nothing. A plain value: no heap.
#pragma once

#include <cstdint>

#include "rules/CardLogic.h"

class CSeatView {
 public:
  enum Phase : BYTE { kNoGame = 0, kBidding = 1, kPlaying = 2, kOver = 3 };
  static constexpr BYTE kBidPass = 0;  // a pass in OnBid
  static constexpr BYTE kTopBid = 3;   // ends the bidding at once

  CSeatView() { Clear(); }
  void Clear();

  // ---- Events --------------------------------------------------------------------------

  // A new game at chair wMe with its 17 cards (any order); the first bidder when known
  // (INVALID_CHAIR: whoever bids first).
  bool NewGame(WORD wMe, const BYTE cbCards[], BYTE cbCount, WORD wFirstBidder = INVALID_CHAIR);
  // A bid (1..3, above the top bid) or a pass (kBidPass) of the chair whose turn it is.
  bool OnBid(WORD wChair, BYTE cbBid);
  // The bidding is over: the landlord (the top bidder when there is one) and the bottom
  // cards, which join the landlord's hand; the landlord leads.
  bool OnLandlord(WORD wLandlord, const BYTE cbBottom[BACK_COUNT]);
  // A play of the chair whose turn it is: a card type that beats the standing play, from the
  // chair's own hand (this seat) or from the cards it has not seen (another seat).
  bool OnPlay(WORD wChair, const BYTE cbCards[], BYTE cbCount);
  // A pass of the chair whose turn it is, while a play stands.
  bool OnPass(WORD wChair);

  // ---- The view ------------------------------------------------------------------------

  BYTE GetPhase() const { return m_cbPhase; }
  WORD GetMe() const { return m_wMe; }
  const BYTE* GetHand() const { return m_cbHand; }  // sorted by value
  BYTE GetHandCount() const { return m_cbHandCount; }
  WORD GetCurrent() const { return m_wCurrent; }  // INVALID_CHAIR: unknown or over
  WORD GetLandlord() const { return m_wLandlord; }
  BYTE GetTopBid() const { return m_cbTopBid; }  // 0 while nobody bid
  WORD GetTopBidder() const { return m_wTopBidder; }
  bool HasBottom() const { return m_cbPhase >= kPlaying; }
  const BYTE* GetBottom() const { return m_cbBottom; }
  BYTE GetCardsLeft(WORD wChair) const { return wChair < GAME_PLAYER ? m_cbLeft[wChair] : 0; }
  BYTE GetPlayedCount(WORD wChair) const { return wChair < GAME_PLAYER ? m_cbPlayed[wChair] : 0; }
  const BYTE* GetPlayedCards(WORD wChair) const { return m_cbPlayedCards[wChair % GAME_PLAYER]; }
  BYTE GetPlayTimes(WORD wChair) const { return wChair < GAME_PLAYER ? m_cbPlayTimes[wChair] : 0; }
  // The standing play: nothing stands when its count is 0 (this seat leads).
  WORD GetStandingUser() const { return m_wStandingUser; }
  BYTE GetStandingCount() const { return m_cbStandingCount; }
  const BYTE* GetStandingCards() const { return m_cbStanding; }
  // Bombs and rockets played so far (each doubles the stake).
  BYTE GetBombCount() const { return m_cbBombs; }
  WORD GetWinner() const { return m_wWinner; }  // the chair that emptied its hand

  // The cards this seat has not seen: neither its own, nor played, nor bottom cards that the
  // landlord still holds. Returns their count (out holds FULL_COUNT bytes).
  BYTE GetUnseenCards(BYTE cbOut[FULL_COUNT]) const;
  // Bottom cards another landlord still holds (known to be in that hand).
  BYTE GetKnownLandlordCards(BYTE cbOut[BACK_COUNT]) const;

  // True when this seat may play the cards now (held, a card type, beats the standing play).
  bool IsLegalOwnPlay(const BYTE cbCards[], BYTE cbCount) const;

 private:
  using Logic = CCardLogic<CTableRules>;
  static bool AllDistinctCards(const BYTE cbCards[], BYTE cbCount);
  bool IsSeen(BYTE cbCard) const;  // own, played, or a bottom card still with the landlord
  WORD Next(WORD wChair) const { return static_cast<WORD>((wChair + 1) % GAME_PLAYER); }

  BYTE m_cbPhase;
  WORD m_wMe;
  BYTE m_cbHand[MAX_COUNT];
  BYTE m_cbHandCount;
  WORD m_wCurrent;
  WORD m_wFirstBidder;
  BYTE m_cbBidsMade;
  BYTE m_cbBid[GAME_PLAYER];  // 0xFF: not spoken yet
  WORD m_wLandlord;
  BYTE m_cbTopBid;
  WORD m_wTopBidder;
  BYTE m_cbBottom[BACK_COUNT];
  BYTE m_cbLeft[GAME_PLAYER];
  BYTE m_cbPlayed[GAME_PLAYER];
  BYTE m_cbPlayedCards[GAME_PLAYER][MAX_COUNT];
  BYTE m_cbPlayTimes[GAME_PLAYER];
  WORD m_wStandingUser;
  BYTE m_cbStandingCount;
  BYTE m_cbStanding[MAX_COUNT];
  BYTE m_cbBombs;
  WORD m_wWinner;
};
