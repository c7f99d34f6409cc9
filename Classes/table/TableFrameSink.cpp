#include "table/TableFrameSink.h"

#include <sys/time.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

// Checked after every change of the table's state (debug builds).
#define TABLE_ASSERT_VALID() assert(CheckInvariants())

namespace {

constexpr WORD kMultipleCap = 16;        // the settled multiplier never exceeds this
constexpr int kShapedDealAttempts = 20;  // shuffles allowed to keep fours out of chairs 2, 0

WORD NextChair(WORD wChairID) { return static_cast<WORD>((wChairID + 1) % GAME_PLAYER); }

bool Contains(const BYTE cbCards[], unsigned nCount, BYTE cbCard) {
  for (unsigned i = 0; i < nCount; i++)
    if (cbCards[i] == cbCard) return true;
  return false;
}

}  // namespace

std::unique_ptr<CTableFrameSink> CTableFrameSink::create(ITableClock* pClock) {
  auto pTable = std::make_unique<CTableFrameSink>();
  pTable->SetClock(pClock);
  return pTable;
}

CTableFrameSink::CTableFrameSink() { m_GameLogic.SetRandom(m_OwnRandom); }

CTableFrameSink::~CTableFrameSink() {
  SetClock(nullptr);
  m_ReceiveQueue.RemoveAll();
}

void CTableFrameSink::SetClock(ITableClock* pClock) {
  if (m_pClock != nullptr) m_pClock->Cancel(m_nPumpTimer);
  m_pClock = pClock;
  m_nPumpTimer = ITableClock::kNoTimer;
  if (m_pClock != nullptr)
    m_nPumpTimer = m_pClock->SchedulePump(
        kPumpSeconds, [this](float dt) { ExecRev(dt); }, [this] { return GetQueueCount() == 0; });
}

// ---- Seats ---------------------------------------------------------------------------------

void CTableFrameSink::SetRandom(CRandom48& Random) {
  m_pRandom = &Random;
  m_GameLogic.SetRandom(Random);
}

void CTableFrameSink::SetGameClient(ITableSeat* pGameClient) { m_pSeat[0] = pGameClient; }

void CTableFrameSink::SetGameAndroid(ITableSeat* pRobotChair1, ITableSeat* pRobotChair2) {
  m_pSeat[1] = pRobotChair1;
  m_pSeat[2] = pRobotChair2;
}

ITableSeat* CTableFrameSink::GetSeat(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_pSeat[wChairID] : nullptr;
}

// ---- Messages ------------------------------------------------------------------------------

bool CTableFrameSink::OnReceiveMessage(WORD wChairID, WORD wSubCmdID, const void* pData,
                                       WORD wDataSize) {
  if (!m_ReceiveQueue.Push(wChairID, wSubCmdID, pData, wDataSize)) return false;
  if (m_pClock != nullptr) m_pClock->WakePump(m_nPumpTimer);
  return true;
}

void CTableFrameSink::ExecRev(float /*dt*/) {
  tagReceiveMessage Message;
  if (!m_ReceiveQueue.PopFront(Message)) return;
  if (!OnGameMessage(Message.wChairID, Message.wSubCmdID, Message.pData, Message.wDataSize))
    m_nRefusedCount++;
  CReceiveQueue::Release(Message);
}

bool CTableFrameSink::OnGameMessage(WORD wChairID, WORD wSubCmdID, const void* pData,
                                    WORD wDataSize) {
  if (!IsValidChair(wChairID)) return false;
  switch (wSubCmdID) {
    case SUB_C_BID: {
      if (pData == nullptr || wDataSize != 1) return false;
      return OnUserLandScore(wChairID, *static_cast<const BYTE*>(pData));
    }
    case SUB_C_PLAY: {
      if (!IsValidPlayRequestSize(pData, wDataSize)) return false;
      CMD_C_Play Play{};
      std::memcpy(&Play, pData, wDataSize);
      return OnUserOutCard(wChairID, Play.cbCardData, Play.cbCardCount);
    }
    case SUB_C_PASS:
      if (wDataSize != 0) return false;
      return OnUserPassCard(wChairID);
    case SUB_TRUSTEE: {
      CMD_Trustee Trustee;
      if (!wire::ReadExact(pData, wDataSize, Trustee)) return false;
      // A seat switches automatic play for its own chair only.
      if (Trustee.wChairID != wChairID) return false;
      m_cbAutoPlay[wChairID] = Trustee.cbAutoPlay;
      TABLE_ASSERT_VALID();
      SendTableData(INVALID_CHAIR, SUB_TRUSTEE, &Trustee, sizeof(Trustee));
      return true;
    }
    case SUB_C_START:
      if (wChairID == 0) OnEventGameStart();
      return true;
    default:
      return true;
  }
}

void CTableFrameSink::SendTableData(WORD wChairID, WORD wSubCmdID, const void* pData,
                                    WORD wDataSize) {
  if (wChairID == INVALID_CHAIR) {
    for (WORD i = 0; i < GAME_PLAYER; i++)
      if (m_pSeat[i] != nullptr) m_pSeat[i]->OnReceiveMessage(wSubCmdID, pData, wDataSize);
    return;
  }
  if (wChairID < GAME_PLAYER && m_pSeat[wChairID] != nullptr)
    m_pSeat[wChairID]->OnReceiveMessage(wSubCmdID, pData, wDataSize);
}

void CTableFrameSink::SendTableData(WORD wChairID, WORD wSubCmdID) {
  SendTableData(wChairID, wSubCmdID, nullptr, 0);
}

// ---- Game start ----------------------------------------------------------------------------

void CTableFrameSink::ResetGameState() {
  m_wMultiple = 1;
  m_cbTopBid = 0;
  m_wLandlord = INVALID_CHAIR;
  std::memset(m_cbBid, 0, sizeof(m_cbBid));
  std::memset(m_cbAutoPlay, 0, sizeof(m_cbAutoPlay));
  std::memset(m_cbPlayTimes, 0, sizeof(m_cbPlayTimes));
  std::memset(m_cbPlayedCount, 0, sizeof(m_cbPlayedCount));
  std::memset(m_cbPlayedCards, 0, sizeof(m_cbPlayedCards));
  std::memset(m_cbHandCards, 0, sizeof(m_cbHandCards));
  std::memset(m_cbHandCount, 0, sizeof(m_cbHandCount));
  std::memset(m_cbBottomCard, 0, sizeof(m_cbBottomCard));
  ClearStandingPlay();
  m_bBottomTaken = false;
  m_nRedealCount = 0;
}

void CTableFrameSink::ClearStandingPlay() {
  m_cbStandingCount = 0;
  std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
}

bool CTableFrameSink::OnEventGameStart() {
  // Step 1. Seed and reset.
  if (m_SeedSource) {
    m_pRandom->Seed(m_SeedSource());
  } else if (m_bSeedWithTime) {
    timeval Now{};
    gettimeofday(&Now, nullptr);
    m_pRandom->Seed(static_cast<long>(Now.tv_sec) ^ (static_cast<long>(Now.tv_usec) << 16));
  }
  ResetGameState();

  // Step 2. The plain deal and the first bidder.
  DealPlain();
  m_wFirstUser = static_cast<WORD>(m_pRandom->Next() % GAME_PLAYER);
  // Step 3. Half of the deals are shaped in favour of chair 1, which then bids first.
  if (!m_bFairDeal && (m_pRandom->Next() & 1) != 0) {
    DealShaped();
    m_wFirstUser = 1;
  }
  m_wCurrentUser = m_wFirstUser;
  m_cbGameStatus = GAME_STATUS_BID;
  m_bDealt = true;

  // Steps 4-5. The hands are sorted, then each chair gets its copy.
  SendDeal();
  TABLE_ASSERT_VALID();
  return true;
}

bool CTableFrameSink::OnEventGameStartWithDeal(const BYTE cbHandCards[GAME_PLAYER][NORMAL_COUNT],
                                               const BYTE cbBottomCard[BACK_COUNT],
                                               WORD wFirstUser) {
  // Step 1. The 54 cards must be the deck, each card once.
  if (!IsValidChair(wFirstUser)) return false;
  BYTE cbAll[FULL_COUNT];
  unsigned nCount = 0;
  for (WORD i = 0; i < GAME_PLAYER; i++)
    for (BYTE j = 0; j < NORMAL_COUNT; j++) cbAll[nCount++] = cbHandCards[i][j];
  for (BYTE j = 0; j < BACK_COUNT; j++) cbAll[nCount++] = cbBottomCard[j];
  for (unsigned i = 0; i < FULL_COUNT; i++) {
    if (!m_GameLogic.IsValidCard(cbAll[i]) || Contains(cbAll, i, cbAll[i])) return false;
  }
  // Step 2. Reset and deal as given.
  ResetGameState();
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    CopyCards(m_cbHandCards[i], cbHandCards[i], NORMAL_COUNT);
    m_cbHandCount[i] = NORMAL_COUNT;
  }
  CopyCards(m_cbBottomCard, cbBottomCard, BACK_COUNT);
  m_wFirstUser = m_wCurrentUser = wFirstUser;
  m_cbGameStatus = GAME_STATUS_BID;
  m_bDealt = true;
  SendDeal();
  TABLE_ASSERT_VALID();
  return true;
}

void CTableFrameSink::DealPlain() {
  BYTE cbDeck[FULL_COUNT];
  m_GameLogic.RandCardList(*m_pRandom, cbDeck, FULL_COUNT);
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    CopyCards(m_cbHandCards[i], cbDeck + i * NORMAL_COUNT, NORMAL_COUNT);
    std::memset(m_cbHandCards[i] + NORMAL_COUNT, 0, MAX_COUNT - NORMAL_COUNT);
    m_cbHandCount[i] = NORMAL_COUNT;
  }
  CopyCards(m_cbBottomCard, cbDeck + GAME_PLAYER * NORMAL_COUNT, BACK_COUNT);
  m_GameLogic.SortCardList(m_cbBottomCard, BACK_COUNT, SORT_BY_VALUE);
}

void CTableFrameSink::DealShaped() {
  // The deck of the plain deal, in its shuffled order, feeds step 6.
  BYTE cbDeck[FULL_COUNT];
  CopyCards(cbDeck, m_cbHandCards[0], NORMAL_COUNT);
  CopyCards(cbDeck + NORMAL_COUNT, m_cbHandCards[1], NORMAL_COUNT);
  CopyCards(cbDeck + 2 * NORMAL_COUNT, m_cbHandCards[2], NORMAL_COUNT);
  CopyCards(cbDeck + 3 * NORMAL_COUNT, m_cbBottomCard, BACK_COUNT);

  // Chair 1's hand S and the bottom cards fill up in this order; cards that do not fit
  // into S go to the bottom.
  BYTE cbHand[NORMAL_COUNT] = {};
  BYTE cbHandCount = 0;
  BYTE cbBottom[BACK_COUNT] = {};
  BYTE cbBottomCount = 0;
  auto Place = [&](BYTE cbCard) {
    if (cbHandCount < NORMAL_COUNT) {
      cbHand[cbHandCount++] = cbCard;
    } else if (cbBottomCount < BACK_COUNT) {
      cbBottom[cbBottomCount++] = cbCard;
    }
  };
  auto Placed = [&](BYTE cbCard) {
    return Contains(cbHand, cbHandCount, cbCard) || Contains(cbBottom, cbBottomCount, cbCard);
  };

  // Step 1. Both jokers.
  Place(CARD_SMALL_JOKER);
  Place(CARD_BIG_JOKER);
  // Step 2. n + 1 twos in suit order.
  const int n = static_cast<int>(m_pRandom->Next() % 4);
  for (int i = 0; i <= n; i++) Place(static_cast<BYTE>((i << 4) | 0x02));
  // Step 3. a aces in suit order, at most four.
  int a = static_cast<int>(m_pRandom->Next() % 3) + 3 - n;
  if (a > 4) a = 4;
  for (int i = 0; i < a; i++) Place(static_cast<BYTE>((i << 4) | 0x01));
  // Step 4. A bomb of ten, jack, queen or king.
  const int k = static_cast<int>(m_pRandom->Next() % 4);
  const int nBombFace = 10 + k;
  for (int i = 0; i < 4; i++) Place(static_cast<BYTE>((i << 4) | nBombFace));
  // Step 5. Up to m singles falling from one below the bomb, down to the three at most.
  const int m = static_cast<int>(m_pRandom->Next() % (4 - k)) + 5;
  for (int i = 0, nFace = nBombFace - 1; i < m && nFace >= 3; i++, nFace--) {
    const int nColor = static_cast<int>(m_pRandom->Next() % 3);
    Place(static_cast<BYTE>((nColor << 4) | nFace));
  }
  // Step 6. The rest of S, then the bottom, from the shuffled deck in order.
  for (unsigned i = 0; i < FULL_COUNT && cbBottomCount < BACK_COUNT; i++) {
    if (!Placed(cbDeck[i])) Place(cbDeck[i]);
  }

  // Step 7. The other 34 cards to chairs 2 and 0, reshuffled while either holds a four.
  BYTE cbChair2[NORMAL_COUNT];
  BYTE cbChair0[NORMAL_COUNT];
  for (int nAttempt = 0; nAttempt < kShapedDealAttempts; nAttempt++) {
    BYTE cbShuffled[FULL_COUNT];
    m_GameLogic.RandCardList(*m_pRandom, cbShuffled, FULL_COUNT);
    BYTE cbCount = 0;
    for (unsigned i = 0; i < FULL_COUNT; i++) {
      if (Placed(cbShuffled[i])) continue;
      if (cbCount < NORMAL_COUNT)
        cbChair2[cbCount] = cbShuffled[i];
      else
        cbChair0[cbCount - NORMAL_COUNT] = cbShuffled[i];
      cbCount++;
    }
    if (!HasFourOfAKind(cbChair2, NORMAL_COUNT) && !HasFourOfAKind(cbChair0, NORMAL_COUNT)) break;
  }

  // Step 8. The deal stands; the bottom cards stay in the order they were filled.
  std::memset(m_cbHandCards, 0, sizeof(m_cbHandCards));
  CopyCards(m_cbHandCards[0], cbChair0, NORMAL_COUNT);
  CopyCards(m_cbHandCards[1], cbHand, NORMAL_COUNT);
  CopyCards(m_cbHandCards[2], cbChair2, NORMAL_COUNT);
  CopyCards(m_cbBottomCard, cbBottom, BACK_COUNT);
}

bool CTableFrameSink::HasFourOfAKind(const BYTE cbCardData[], BYTE cbCardCount) {
  BYTE cbSorted[MAX_COUNT];
  CopyCards(cbSorted, cbCardData, cbCardCount);
  CGameLogicS::SortCardList(cbSorted, cbCardCount, SORT_BY_VALUE);
  tagAnalyseResult Result;
  CGameLogicS::AnalysebCardData(cbSorted, cbCardCount, Result);
  return Result.cbFourCount > 0;
}

void CTableFrameSink::DealAgain() {
  if (m_bFairDeal) {
    DealPlain();
    return;
  }
  // Step 2. A robot chair e; one time in four it gets the good-card hand.
  const WORD e = static_cast<WORD>(m_pRandom->Next() % 2 + 1);
  if (m_pRandom->Next() % 4 == 0) {
    BYTE cbDeck[FULL_COUNT];
    m_GameLogic.RandCardList(*m_pRandom, cbDeck, FULL_COUNT);
    BYTE cbGood[NORMAL_COUNT];
    m_GameLogic.GetGoodCardData(cbGood);
    if (m_GameLogic.RemoveGoodCardData(cbGood, NORMAL_COUNT, cbDeck, FULL_COUNT)) {
      std::memset(m_cbHandCards, 0, sizeof(m_cbHandCards));
      CopyCards(m_cbHandCards[e], cbGood, NORMAL_COUNT);
      unsigned nNext = 0;
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        if (i == e) continue;
        CopyCards(m_cbHandCards[i], cbDeck + nNext, NORMAL_COUNT);
        nNext += NORMAL_COUNT;
      }
      CopyCards(m_cbBottomCard, cbDeck + nNext, BACK_COUNT);
      for (WORD i = 0; i < GAME_PLAYER; i++) m_cbHandCount[i] = NORMAL_COUNT;
      return;
    }
  }
  DealPlain();
}

void CTableFrameSink::SendDeal() {
  for (WORD i = 0; i < GAME_PLAYER; i++)
    m_GameLogic.SortCardList(m_cbHandCards[i], m_cbHandCount[i], SORT_BY_VALUE);

  CMD_S_Deal Deal{};
  Deal.wCurrentUser = m_wCurrentUser;
  for (WORD i = 0; i < GAME_PLAYER; i++)
    CopyCards(Deal.cbCardData[i], m_cbHandCards[i], NORMAL_COUNT);
  CopyCards(Deal.cbBottomCard, m_cbBottomCard, BACK_COUNT);

  // Chair 0's copy shows chair 0's own row only.
  CMD_S_Deal Chair0 = Deal;
  if (!m_bOpenDealToChair0) {
    std::memset(Chair0.cbCardData[1], 0, MAX_COUNT);
    std::memset(Chair0.cbCardData[2], 0, MAX_COUNT);
  }
  SendTableData(0, SUB_S_DEAL, &Chair0, sizeof(Chair0));
  SendTableData(1, SUB_S_DEAL, &Deal, sizeof(Deal));
  SendTableData(2, SUB_S_DEAL, &Deal, sizeof(Deal));
}

// ---- Bidding -------------------------------------------------------------------------------

bool CTableFrameSink::OnUserLandScore(WORD wChairID, BYTE cbScore) {
  // Step 1. The current bidder, with a pass or a bid above the top bid.
  if (m_cbGameStatus != GAME_STATUS_BID || wChairID != m_wCurrentUser) return false;
  if (cbScore != BID_PASS && (cbScore < 1 || cbScore > BID_TOP || cbScore <= m_cbTopBid))
    return false;

  // Step 2. A real bid makes the chair the provisional landlord.
  if (cbScore != BID_PASS) {
    m_cbTopBid = cbScore;
    m_wLandlord = wChairID;
  }
  m_cbBid[wChairID] = cbScore;

  // Step 3. A bid of 3 ends the bidding at once.
  if (m_cbTopBid == BID_TOP) {
    EndBidding(wChairID, cbScore);
    TABLE_ASSERT_VALID();
    return true;
  }

  // Step 4. The next chair bids unless everybody has spoken.
  const WORD wNext = NextChair(wChairID);
  if (wNext != m_wFirstUser) {
    m_wCurrentUser = wNext;
    CMD_S_Bid Bid{wChairID, wNext, cbScore, m_cbTopBid};
    SendTableData(INVALID_CHAIR, SUB_S_BID, &Bid, sizeof(Bid));
    TABLE_ASSERT_VALID();
    return true;
  }

  // Step 5. Everybody has spoken: a bid stands, or everybody passed and the table re-deals
  // without a SUB_S_BID for the last pass.
  if (m_cbTopBid > 0) {
    EndBidding(wChairID, cbScore);
    TABLE_ASSERT_VALID();
    return true;
  }
  std::memset(m_cbBid, 0, sizeof(m_cbBid));
  DealAgain();
  m_wFirstUser = m_wCurrentUser = static_cast<WORD>(m_pRandom->Next() % GAME_PLAYER);
  m_GameLogic.SortCardList(m_cbBottomCard, BACK_COUNT, SORT_BY_VALUE);
  m_nRedealCount++;
  SendDeal();
  TABLE_ASSERT_VALID();
  return true;
}

void CTableFrameSink::EndBidding(WORD wBidUser, BYTE cbScore) {
  // Step 6. The landlord takes the bottom cards and leads.
  const WORD wLandlord = m_wLandlord;
  CopyCards(m_cbHandCards[wLandlord] + NORMAL_COUNT, m_cbBottomCard, BACK_COUNT);
  m_cbHandCount[wLandlord] = MAX_COUNT;
  m_GameLogic.SortCardList(m_cbHandCards[wLandlord], MAX_COUNT, SORT_BY_VALUE);
  m_bBottomTaken = true;
  ClearStandingPlay();
  m_wStandingUser = m_wCurrentUser = wLandlord;
  m_cbGameStatus = GAME_STATUS_PLAY;

  CMD_S_Bid Bid{wBidUser, INVALID_CHAIR, cbScore, m_cbTopBid};
  SendTableData(INVALID_CHAIR, SUB_S_BID, &Bid, sizeof(Bid));

  CMD_S_Banker Banker{};
  Banker.wLandlord = wLandlord;
  Banker.cbTopBid = m_cbTopBid;
  Banker.wCurrentUser = m_wCurrentUser;
  Banker.lBaseScore = m_lBaseScore;
  CopyCards(Banker.cbBottomCard, m_cbBottomCard, BACK_COUNT);
  for (WORD i = 0; i < GAME_PLAYER; i++) SendTableData(i, SUB_S_BANKER, &Banker, sizeof(Banker));
}

// ---- Plays and passes ----------------------------------------------------------------------

bool CTableFrameSink::OnUserOutCard(WORD wChairID, const BYTE cbCardData[], BYTE cbCardCount) {
  // Step 1. The current chair, during play, with 1..20 cards.
  if (m_cbGameStatus != GAME_STATUS_PLAY || wChairID != m_wCurrentUser) return false;
  if (cbCardData == nullptr || cbCardCount == 0 || cbCardCount > MAX_COUNT) return false;

  // Step 2. A valid type that beats the standing play, all held by the chair.
  BYTE cbCards[MAX_COUNT];
  CopyCards(cbCards, cbCardData, cbCardCount);
  m_GameLogic.SortCardList(cbCards, cbCardCount, SORT_BY_VALUE);
  const BYTE cbCardType = m_GameLogic.GetCardType(cbCards, cbCardCount);
  if (cbCardType == CT_INVALID) return false;
  if (m_cbStandingCount > 0 &&
      !m_GameLogic.CompareCard(m_cbStandingCards, cbCards, m_cbStandingCount, cbCardCount))
    return false;
  BYTE cbHand[MAX_COUNT];
  CopyCards(cbHand, m_cbHandCards[wChairID], MAX_COUNT);
  if (!m_GameLogic.RemoveCard(cbCards, cbCardCount, cbHand, m_cbHandCount[wChairID])) return false;

  // Step 3. Apply.
  const BYTE cbLeft = static_cast<BYTE>(m_cbHandCount[wChairID] - cbCardCount);
  std::memset(cbHand + cbLeft, 0, MAX_COUNT - cbLeft);
  CopyCards(m_cbHandCards[wChairID], cbHand, MAX_COUNT);
  m_cbHandCount[wChairID] = cbLeft;
  m_cbPlayTimes[wChairID]++;
  CopyCards(m_cbPlayedCards[wChairID] + m_cbPlayedCount[wChairID], cbCards, cbCardCount);
  m_cbPlayedCount[wChairID] = static_cast<BYTE>(m_cbPlayedCount[wChairID] + cbCardCount);
  ClearStandingPlay();
  CopyCards(m_cbStandingCards, cbCards, cbCardCount);
  m_cbStandingCount = cbCardCount;
  m_wStandingUser = wChairID;

  // Step 4. A bomb or the rocket doubles the multiplier.
  const bool bRocket = cbCardType == CT_ROCKET;
  if (bRocket || cbCardType == CT_BOMB) m_wMultiple = static_cast<WORD>(m_wMultiple * 2);

  // Step 5. The next chair; after the rocket the same chair leads again.
  if (cbLeft == 0)
    m_wCurrentUser = INVALID_CHAIR;
  else if (bRocket)
    m_wCurrentUser = wChairID;
  else
    m_wCurrentUser = NextChair(wChairID);

  // Step 6. Tell everybody.
  CMD_S_Play Play{};
  Play.cbCardCount = cbCardCount;
  Play.wCurrentUser = m_wCurrentUser;
  Play.wPlayUser = wChairID;
  CopyCards(Play.cbCardData, cbCards, cbCardCount);
  SendTableData(INVALID_CHAIR, SUB_S_PLAY, &Play, static_cast<WORD>(CMD_S_PLAY_HEAD + cbCardCount));

  // Step 7. Nothing stands after the rocket.
  if (bRocket) ClearStandingPlay();

  // Step 8. An empty hand ends the game.
  if (m_wCurrentUser == INVALID_CHAIR) {
    OnEventGameEnd(wChairID, nullptr, 0);
    return true;
  }
  TABLE_ASSERT_VALID();
  return true;
}

bool CTableFrameSink::OnUserPassCard(WORD wChairID) {
  // A leading chair cannot pass.
  if (m_cbGameStatus != GAME_STATUS_PLAY || wChairID != m_wCurrentUser) return false;
  if (m_cbStandingCount == 0) return false;

  const WORD wNext = NextChair(wChairID);
  m_wCurrentUser = wNext;
  if (wNext == m_wStandingUser) ClearStandingPlay();

  CMD_S_Pass Pass{};
  Pass.cbNewTurn = m_cbStandingCount == 0 ? 1 : 0;
  Pass.wPassUser = wChairID;
  Pass.wCurrentUser = wNext;
  SendTableData(INVALID_CHAIR, SUB_S_PASS, &Pass, sizeof(Pass));
  TABLE_ASSERT_VALID();
  return true;
}

// ---- Game end ------------------------------------------------------------------------------

bool CTableFrameSink::OnEventGameEnd(WORD wChairID, const void* /*pData*/, BYTE cbReason) {
  if (m_cbGameStatus == GAME_STATUS_FREE) return false;
  if (cbReason == 0 && !IsValidChair(wChairID)) return false;

  CMD_S_GameEnd GameEnd{};
  WORD wMultiple = m_wMultiple;
  // Step 1. Without a landlord the game settles with no score.
  if (cbReason == 0 && m_wLandlord != INVALID_CHAIR && m_cbGameStatus == GAME_STATUS_PLAY) {
    // Step 2. Who won.
    const bool bLandlordWins = m_cbHandCount[m_wLandlord] == 0;
    // Step 3. Spring and anti-spring double the multiplier.
    if (wChairID == m_wLandlord) {
      bool bFarmersPlayed = false;
      for (WORD i = 0; i < GAME_PLAYER; i++)
        if (i != m_wLandlord && m_cbPlayTimes[i] != 0) bFarmersPlayed = true;
      if (!bFarmersPlayed) {
        GameEnd.cbSpring = SPRING_LANDLORD;
        wMultiple = static_cast<WORD>(wMultiple * 2);
      }
    } else if (m_cbPlayTimes[m_wLandlord] == 1) {
      GameEnd.cbSpring = SPRING_ANTI;
      wMultiple = static_cast<WORD>(wMultiple * 2);
    }
    // Step 4. The cap.
    if (wMultiple > kMultipleCap) wMultiple = kMultipleCap;
    // Step 5. The scores: farmers pay or win, the landlord takes the opposite sum.
    const std::int32_t lFarmer = static_cast<std::int32_t>(m_cbTopBid) * wMultiple * m_lBaseScore;
    std::int32_t lLandlord = 0;
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      if (i == m_wLandlord) continue;
      GameEnd.lScore[i] = bLandlordWins ? -lFarmer : lFarmer;
      lLandlord -= GameEnd.lScore[i];
    }
    GameEnd.lScore[m_wLandlord] = lLandlord;
  }

  // Step 6. Remaining cards, back to back in chair order.
  unsigned nPos = 0;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    GameEnd.cbCardCount[i] = m_cbHandCount[i];
    CopyCards(GameEnd.cbCardData + nPos, m_cbHandCards[i], m_cbHandCount[i]);
    nPos += m_cbHandCount[i];
  }
  GameEnd.wRoomKind = m_wRoomKind;

  m_wMultiple = wMultiple;
  m_wSettledMultiple = wMultiple;
  m_cbGameStatus = GAME_STATUS_FREE;
  m_wCurrentUser = INVALID_CHAIR;
  m_LastGameEnd = GameEnd;
  m_nGameEndCount++;
  SendTableData(INVALID_CHAIR, SUB_S_GAME_END, &GameEnd, sizeof(GameEnd));
  TABLE_ASSERT_VALID();
  return true;
}

// ---- State ---------------------------------------------------------------------------------

BYTE CTableFrameSink::GetHandCount(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbHandCount[wChairID] : 0;
}

const BYTE* CTableFrameSink::GetHandCards(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbHandCards[wChairID] : nullptr;
}

BYTE CTableFrameSink::GetPlayedCount(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbPlayedCount[wChairID] : 0;
}

const BYTE* CTableFrameSink::GetPlayedCards(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbPlayedCards[wChairID] : nullptr;
}

BYTE CTableFrameSink::GetPlayTimes(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbPlayTimes[wChairID] : 0;
}

BYTE CTableFrameSink::GetAutoPlay(WORD wChairID) const {
  return wChairID < GAME_PLAYER ? m_cbAutoPlay[wChairID] : 0;
}

bool CTableFrameSink::CheckInvariants() const {
  // Step 1. Status and chairs.
  switch (m_cbGameStatus) {
    case GAME_STATUS_FREE:
      if (m_wCurrentUser != INVALID_CHAIR) return false;
      break;
    case GAME_STATUS_BID:
      if (!IsValidChair(m_wCurrentUser) || !IsValidChair(m_wFirstUser)) return false;
      if (m_cbTopBid >= BID_TOP || m_bBottomTaken) return false;
      if (m_cbTopBid == 0 ? m_wLandlord != INVALID_CHAIR : !IsValidChair(m_wLandlord)) return false;
      break;
    case GAME_STATUS_PLAY:
      if (!IsValidChair(m_wCurrentUser) || !IsValidChair(m_wLandlord)) return false;
      if (m_cbTopBid < 1 || m_cbTopBid > BID_TOP || !m_bBottomTaken) return false;
      if (m_cbStandingCount > 0 && !IsValidChair(m_wStandingUser)) return false;
      break;
    default:
      return false;
  }
  if (m_wMultiple == 0 || m_cbStandingCount > MAX_COUNT) return false;
  if (!m_bDealt) return true;

  // Step 2. Hands, played cards and the bottom (until taken) are the deck, each card once.
  BYTE cbSeen[256] = {};
  unsigned nTotal = 0;
  auto Count = [&](const BYTE cbCards[], unsigned nCount) {
    for (unsigned i = 0; i < nCount; i++) {
      if (!CGameLogicS::IsValidCard(cbCards[i]) || cbSeen[cbCards[i]]++ != 0) return false;
    }
    nTotal += nCount;
    return true;
  };
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    if (m_cbHandCount[i] > MAX_COUNT || m_cbPlayedCount[i] > MAX_COUNT) return false;
    if (!Count(m_cbHandCards[i], m_cbHandCount[i])) return false;
    if (!Count(m_cbPlayedCards[i], m_cbPlayedCount[i])) return false;
    // Step 3. Each hand is sorted and zero past its count.
    for (BYTE j = 1; j < m_cbHandCount[i]; j++) {
      BYTE a = CGameLogicS::GetCardLogicValue(m_cbHandCards[i][j - 1]);
      BYTE b = CGameLogicS::GetCardLogicValue(m_cbHandCards[i][j]);
      if (a < b || (a == b && m_cbHandCards[i][j - 1] < m_cbHandCards[i][j])) return false;
    }
    for (BYTE j = m_cbHandCount[i]; j < MAX_COUNT; j++)
      if (m_cbHandCards[i][j] != 0) return false;
  }
  if (!m_bBottomTaken && !Count(m_cbBottomCard, BACK_COUNT)) return false;
  return nTotal == FULL_COUNT;
}
