/*
 * Replays one three-player game from a single seat, as a state machine that moves from no game to
 * bidding, playing and over. Each event handler first tests phase, turn and cards, and only then
 * writes, so a refused event leaves the state as it was. Bidding settles the top bidder, naming
 * the landlord hands out the bottom cards and opens play, and plays and passes then move the turn
 * and the standing play. The queries at the end derive known and unseen cards from the hand, the
 * played piles and the bottom.
 */
#include "rules/SeatView.h"

#include <cstring>
#include <initializer_list>

namespace {
// Has to differ from kBidPass, which is 0, or a chair that passed could not be told from one that
// has not spoken.
constexpr BYTE kNotSpoken = 0xFF;
}

void CSeatView::Clear() {
  m_cbPhase = kNoGame;
  m_wMe = INVALID_CHAIR;
  std::memset(m_cbHand, 0, sizeof(m_cbHand));
  m_cbHandCount = 0;
  m_wCurrent = INVALID_CHAIR;
  m_wFirstBidder = INVALID_CHAIR;
  m_cbBidsMade = 0;
  std::memset(m_cbBid, kNotSpoken, sizeof(m_cbBid));
  m_wLandlord = INVALID_CHAIR;
  m_cbTopBid = 0;
  m_wTopBidder = INVALID_CHAIR;
  std::memset(m_cbBottom, 0, sizeof(m_cbBottom));
  std::memset(m_cbLeft, 0, sizeof(m_cbLeft));
  std::memset(m_cbPlayed, 0, sizeof(m_cbPlayed));
  std::memset(m_cbPlayedCards, 0, sizeof(m_cbPlayedCards));
  std::memset(m_cbPlayTimes, 0, sizeof(m_cbPlayTimes));
  m_wStandingUser = INVALID_CHAIR;
  m_cbStandingCount = 0;
  std::memset(m_cbStanding, 0, sizeof(m_cbStanding));
  m_cbBombs = 0;
  m_wWinner = INVALID_CHAIR;
}

// Compares each card with those before it, so a repeated card is found at its second place. An
// empty list passes, so callers check the count themselves.
bool CSeatView::AllDistinctCards(const BYTE cbCards[], BYTE cbCount) {
  for (BYTE i = 0; i < cbCount; i++) {
    if (!Logic::IsValidCard(cbCards[i])) return false;
    for (BYTE j = 0; j < i; j++)
      if (cbCards[j] == cbCards[i]) return false;
  }
  return true;
}

// Starts from any phase, since Clear() drops whatever game was running. The arguments are checked
// before that call, so a refused deal leaves the old game intact.
bool CSeatView::NewGame(WORD wMe, const BYTE cbCards[], BYTE cbCount, WORD wFirstBidder) {
  if (wMe >= GAME_PLAYER || cbCount != NORMAL_COUNT || cbCards == nullptr) return false;
  if (wFirstBidder != INVALID_CHAIR && wFirstBidder >= GAME_PLAYER) return false;
  if (!AllDistinctCards(cbCards, cbCount)) return false;
  Clear();
  m_cbPhase = kBidding;
  m_wMe = wMe;
  std::memcpy(m_cbHand, cbCards, cbCount);
  m_cbHandCount = cbCount;
  Logic::SortCardList(m_cbHand, m_cbHandCount, SORT_BY_VALUE);
  for (WORD i = 0; i < GAME_PLAYER; i++) m_cbLeft[i] = NORMAL_COUNT;
  m_wFirstBidder = wFirstBidder;
  m_wCurrent = wFirstBidder;
  return true;
}

bool CSeatView::OnBid(WORD wChair, BYTE cbBid) {
  if (m_cbPhase != kBidding || wChair >= GAME_PLAYER) return false;
  // m_wCurrent is INVALID_CHAIR both when the first bidder is unknown and when bidding has ended.
  // This test rules out the second case, so the next one can read the value as anyone may speak.
  if (m_cbBidsMade >= GAME_PLAYER || m_cbTopBid == kTopBid) return false;  // bidding is over
  if (m_wCurrent != INVALID_CHAIR && wChair != m_wCurrent) return false;
  if (m_cbBid[wChair] != kNotSpoken) return false;
  // A bid must raise the top bid: after a 2 only a pass or a 3 is accepted.
  if (cbBid != kBidPass && (cbBid > kTopBid || cbBid <= m_cbTopBid)) return false;
  if (m_wFirstBidder == INVALID_CHAIR) m_wFirstBidder = wChair;
  m_cbBid[wChair] = cbBid;
  m_cbBidsMade++;
  if (cbBid != kBidPass) {
    m_cbTopBid = cbBid;
    m_wTopBidder = wChair;
  }
  // Three chairs having spoken, or a bid of 3, leaves nobody to move. With bids 1, pass, 2 the
  // third call ends it and the third chair stays top bidder.
  m_wCurrent = (m_cbBidsMade < GAME_PLAYER && m_cbTopBid < kTopBid) ? Next(wChair) : INVALID_CHAIR;
  return true;
}

// When every chair passed there is no top bidder, and any chair may be named.
bool CSeatView::OnLandlord(WORD wLandlord, const BYTE cbBottom[BACK_COUNT]) {
  if (m_cbPhase != kBidding || wLandlord >= GAME_PLAYER || cbBottom == nullptr) return false;
  if (m_wTopBidder != INVALID_CHAIR && wLandlord != m_wTopBidder) return false;
  if (!AllDistinctCards(cbBottom, BACK_COUNT)) return false;
  for (BYTE i = 0; i < BACK_COUNT; i++)
    for (BYTE j = 0; j < m_cbHandCount; j++)
      if (m_cbHand[j] == cbBottom[i]) return false;  // a bottom card in this seat's hand
  m_cbPhase = kPlaying;
  m_wLandlord = wLandlord;
  if (m_cbTopBid == 0) m_cbTopBid = 1;  // a landlord named without a bid plays for one point
  std::memcpy(m_cbBottom, cbBottom, BACK_COUNT);
  m_cbLeft[wLandlord] = MAX_COUNT;
  // Only this seat's own hand is stored card by card; for another landlord just the count rises,
  // and the bottom cards are tracked through GetKnownLandlordCards.
  if (wLandlord == m_wMe) {
    std::memcpy(m_cbHand + m_cbHandCount, cbBottom, BACK_COUNT);
    m_cbHandCount = MAX_COUNT;
    Logic::SortCardList(m_cbHand, m_cbHandCount, SORT_BY_VALUE);
  }
  m_wCurrent = wLandlord;
  m_wStandingUser = INVALID_CHAIR;
  m_cbStandingCount = 0;
  return true;
}

// The played piles also cover this seat's own earlier cards, which have left m_cbHand by then.
bool CSeatView::IsSeen(BYTE cbCard) const {
  for (BYTE i = 0; i < m_cbHandCount; i++)
    if (m_cbHand[i] == cbCard) return true;
  for (WORD c = 0; c < GAME_PLAYER; c++)
    for (BYTE i = 0; i < m_cbPlayed[c]; i++)
      if (m_cbPlayedCards[c][i] == cbCard) return true;
  // When this seat is the landlord the bottom cards are in its hand or its played pile, so the
  // loops above already find them.
  if (m_cbPhase >= kPlaying && m_wLandlord != m_wMe)
    for (BYTE i = 0; i < BACK_COUNT; i++)
      if (m_cbBottom[i] == cbCard) return true;
  return false;
}

// Does not look at whose turn it is; OnPlay tests that before calling here.
bool CSeatView::IsLegalOwnPlay(const BYTE cbCards[], BYTE cbCount) const {
  if (m_cbPhase != kPlaying || cbCards == nullptr || cbCount == 0 || cbCount > m_cbHandCount)
    return false;
  BYTE cbSorted[MAX_COUNT];
  std::memcpy(cbSorted, cbCards, cbCount);
  Logic::SortCardList(cbSorted, cbCount, SORT_BY_VALUE);
  if (Logic::GetCardType(cbSorted, cbCount) == CT_INVALID) return false;
  if (m_cbStandingCount > 0 &&
      !Logic::CompareCard(m_cbStanding, cbSorted, m_cbStandingCount, cbCount))
    return false;
  // RemoveCard works on the array it is given, so the ownership test runs on a copy and the real
  // hand stays whole.
  BYTE cbHand[MAX_COUNT];
  std::memcpy(cbHand, m_cbHand, MAX_COUNT);
  return Logic::RemoveCard(cbSorted, cbCount, cbHand, m_cbHandCount);
}

bool CSeatView::OnPlay(WORD wChair, const BYTE cbCards[], BYTE cbCount) {
  if (m_cbPhase != kPlaying || wChair != m_wCurrent || cbCards == nullptr) return false;
  // m_cbLeft never exceeds MAX_COUNT, so this limit also keeps the copy into cbSorted within
  // bounds.
  if (cbCount == 0 || cbCount > m_cbLeft[wChair] || !AllDistinctCards(cbCards, cbCount))
    return false;
  BYTE cbSorted[MAX_COUNT];
  std::memcpy(cbSorted, cbCards, cbCount);
  Logic::SortCardList(cbSorted, cbCount, SORT_BY_VALUE);
  const BYTE cbType = Logic::GetCardType(cbSorted, cbCount);
  if (cbType == CT_INVALID) return false;
  if (m_cbStandingCount > 0 &&
      !Logic::CompareCard(m_cbStanding, cbSorted, m_cbStandingCount, cbCount))
    return false;
  if (wChair == m_wMe) {
    if (!IsLegalOwnPlay(cbSorted, cbCount)) return false;
  } else {
    // Another seat plays cards this seat has not seen, or bottom cards it is known to hold.
    BYTE cbKnown[BACK_COUNT];
    const BYTE cbKnownCount = wChair == m_wLandlord ? GetKnownLandlordCards(cbKnown) : 0;
    // Example: a landlord with 5 cards left, 2 of them known bottom cards, has 3 unknown ones. A
    // play needing 4 cards from outside the known two is therefore refused.
    BYTE cbUnknownNeeded = 0;
    for (BYTE i = 0; i < cbCount; i++) {
      bool bKnown = false;
      for (BYTE k = 0; k < cbKnownCount; k++) bKnown = bKnown || cbKnown[k] == cbSorted[i];
      if (!bKnown && IsSeen(cbSorted[i])) return false;
      if (!bKnown) cbUnknownNeeded++;
    }
    // The chair's unknown cards must suffice (its known bottom cards are part of its count).
    if (cbUnknownNeeded > m_cbLeft[wChair] - cbKnownCount) return false;
  }

  // Apply.
  if (wChair == m_wMe) {
    // Cannot fail here, because IsLegalOwnPlay made the same removal on a copy. The count is
    // lowered separately, and the freed tail is zeroed so no played card lingers behind it.
    Logic::RemoveCard(cbSorted, cbCount, m_cbHand, m_cbHandCount);
    m_cbHandCount = static_cast<BYTE>(m_cbHandCount - cbCount);
    std::memset(m_cbHand + m_cbHandCount, 0, MAX_COUNT - m_cbHandCount);
  }
  std::memcpy(m_cbPlayedCards[wChair] + m_cbPlayed[wChair], cbSorted, cbCount);
  m_cbPlayed[wChair] = static_cast<BYTE>(m_cbPlayed[wChair] + cbCount);
  m_cbLeft[wChair] = static_cast<BYTE>(m_cbLeft[wChair] - cbCount);
  m_cbPlayTimes[wChair]++;
  if (cbType == CT_BOMB || cbType == CT_ROCKET) m_cbBombs++;
  // The winning play stays as the standing play, so it can still be read once the game is over.
  // This comes before the rocket case, so a rocket as last play ends the game instead of giving a
  // new lead.
  if (m_cbLeft[wChair] == 0) {
    m_cbPhase = kOver;
    m_wWinner = wChair;
    m_wCurrent = INVALID_CHAIR;
    m_wStandingUser = wChair;
    m_cbStandingCount = cbCount;
    std::memcpy(m_cbStanding, cbSorted, cbCount);
    return true;
  }
  if (cbType == CT_ROCKET) {
    // Nothing beats the rocket: the same chair leads again.
    m_wStandingUser = INVALID_CHAIR;
    m_cbStandingCount = 0;
    m_wCurrent = wChair;
    return true;
  }
  m_wStandingUser = wChair;
  m_cbStandingCount = cbCount;
  std::memset(m_cbStanding, 0, sizeof(m_cbStanding));
  std::memcpy(m_cbStanding, cbSorted, cbCount);
  m_wCurrent = Next(wChair);
  return true;
}

// A leader has nothing to pass on, so a pass needs a standing play. When the turn comes back to
// the chair that made it, both others have passed: if chair 0 played, passes by 1 and 2 clear the
// table and 0 leads.
bool CSeatView::OnPass(WORD wChair) {
  if (m_cbPhase != kPlaying || wChair != m_wCurrent || m_cbStandingCount == 0) return false;
  m_wCurrent = Next(wChair);
  if (m_wCurrent == m_wStandingUser) {
    m_wStandingUser = INVALID_CHAIR;
    m_cbStandingCount = 0;
    std::memset(m_cbStanding, 0, sizeof(m_cbStanding));
  }
  return true;
}

// The phase test must come first, because m_wLandlord indexes the played piles and is
// INVALID_CHAIR until play starts.
BYTE CSeatView::GetKnownLandlordCards(BYTE cbOut[BACK_COUNT]) const {
  if (m_cbPhase < kPlaying || m_wLandlord == m_wMe) return 0;
  BYTE n = 0;
  for (BYTE i = 0; i < BACK_COUNT; i++) {
    bool bPlayed = false;
    for (BYTE k = 0; k < m_cbPlayed[m_wLandlord]; k++)
      bPlayed = bPlayed || m_cbPlayedCards[m_wLandlord][k] == m_cbBottom[i];
    if (!bPlayed) cbOut[n++] = m_cbBottom[i];
  }
  return n;
}

// Walks all 54 cards and keeps those IsSeen denies: 37 during bidding with 17 in hand, and 34 once
// the bottom is shown, whoever is landlord.
BYTE CSeatView::GetUnseenCards(BYTE cbOut[FULL_COUNT]) const {
  BYTE n = 0;
  if (m_cbPhase == kNoGame) return 0;
  for (BYTE face = 1; face <= 13; face++)
    for (BYTE colour = 0; colour < 4; colour++) {
      // The colour sits in the high four bits and the face in the low four, so colour 2 with face
      // 5 gives 0x25.
      const BYTE cbCard = static_cast<BYTE>((colour << 4) | face);
      if (!IsSeen(cbCard)) cbOut[n++] = cbCard;
    }
  for (BYTE cbCard : {CARD_SMALL_JOKER, CARD_BIG_JOKER})
    if (!IsSeen(cbCard)) cbOut[n++] = cbCard;
  return n;
}
