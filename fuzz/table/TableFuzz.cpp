#include "fuzz/table/TableFuzz.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "table/Table.h"

namespace tablefuzz {
namespace {

// Reads the input front to back; past the end every byte reads as zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool AtEnd() const { return m_at >= m_size; }
  BYTE Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // Up to n bytes (fewer at the end of the input).
  std::vector<BYTE> Bytes(std::size_t n) {
    std::size_t have = std::min(n, m_size - std::min(m_at, m_size));
    std::vector<BYTE> out(m_data + m_at, m_data + m_at + have);
    m_at += have;
    return out;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The size every record the table sends must have.
bool IsWellFormedTableRecord(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  switch (wSubCmdID) {
    case SUB_TRUSTEE:
      return wDataSize == sizeof(CMD_Trustee);
    case SUB_S_DEAL:
      return wDataSize == sizeof(CMD_S_Deal);
    case SUB_S_BID:
      return wDataSize == sizeof(CMD_S_Bid);
    case SUB_S_BANKER:
      return wDataSize == sizeof(CMD_S_Banker);
    case SUB_S_PLAY:
      return IsValidPlayMessageSize(pData, wDataSize);
    case SUB_S_PASS:
      return wDataSize == sizeof(CMD_S_Pass);
    case SUB_S_GAME_END:
      return wDataSize == sizeof(CMD_S_GameEnd);
    default:
      return false;  // the table sends nothing else
  }
}

// A robot whose search finds nothing (it leads its lowest card or passes): its decoders at
// the cost of no search.
class DecoderRobot final : public CAndroidUserItemSink {
 protected:
  void SearchPlay(tagOutCardResult& Result) override { Result = tagOutCardResult{}; }
};

// A seat that checks each record it receives and counts them. A robot's decoder at the same
// chair (wired to no table or clock, its timers never run) must accept every one.
class CheckingSeat final : public ITableSeat {
 public:
  void Seat(WORD wChairID) {
    m_pRobot = std::make_unique<DecoderRobot>();
    m_pRobot->SetMeChairID(wChairID);
  }
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    FUZZ_CHECK(wDataSize == 0 || pData != nullptr);
    FUZZ_CHECK(IsWellFormedTableRecord(wSubCmdID, pData, wDataSize));
    FUZZ_CHECK(m_pRobot->OnEventGameMessage(wSubCmdID, pData, wDataSize));
    m_nReceived++;
    return true;
  }
  unsigned m_nReceived = 0;

 private:
  std::unique_ptr<CAndroidUserItemSink> m_pRobot;
};

// Everything a request may change, as the table shows it.
struct TableState {
  BYTE cbStatus;
  WORD wCurrent, wFirst, wLandlord, wMultiple, wStanding;
  BYTE cbTopBid, cbStandingCount;
  BYTE cbBid[GAME_PLAYER], cbHandCount[GAME_PLAYER], cbPlayTimes[GAME_PLAYER],
      cbAutoPlay[GAME_PLAYER];
  BYTE cbHand[GAME_PLAYER][MAX_COUNT];
  BYTE cbStandingCards[MAX_COUNT];
  BYTE cbBottom[BACK_COUNT];
  unsigned nRedeals, nGameEnds;

  static TableState Of(const CTableFrameSink& t) {
    TableState s;
    std::memset(&s, 0, sizeof(s));  // the pad bytes too: states compare bytewise
    s.cbStatus = t.GetGameStatus();
    s.wCurrent = t.GetCurrentUser();
    s.wFirst = t.GetFirstUser();
    s.wLandlord = t.GetLandlord();
    s.wMultiple = t.GetMultiple();
    s.wStanding = t.GetStandingUser();
    s.cbTopBid = t.GetTopBid();
    s.cbStandingCount = t.GetStandingCount();
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      s.cbBid[i] = t.GetBid(i);
      s.cbHandCount[i] = t.GetHandCount(i);
      s.cbPlayTimes[i] = t.GetPlayTimes(i);
      s.cbAutoPlay[i] = t.GetAutoPlay(i);
      std::memcpy(s.cbHand[i], t.GetHandCards(i), MAX_COUNT);
    }
    std::memcpy(s.cbStandingCards, t.GetStandingCards(), MAX_COUNT);
    std::memcpy(s.cbBottom, t.GetBottomCards(), BACK_COUNT);
    s.nRedeals = t.GetRedealCount();
    s.nGameEnds = t.GetGameEndCount();
    return s;
  }
  bool operator==(const TableState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

bool Request(CTableFrameSink& t, WORD wChairID, WORD wSubCmdID, const std::vector<BYTE>& bytes) {
  return t.OnGameMessage(wChairID, wSubCmdID, bytes.empty() ? nullptr : bytes.data(),
                         static_cast<WORD>(bytes.size()));
}

// The current chair plays its lowest card alone.
bool PlayLowest(CTableFrameSink& t) {
  WORD wChairID = t.GetCurrentUser();
  BYTE cbCount = t.GetHandCount(wChairID);
  if (cbCount == 0) return false;
  return Request(t, wChairID, SUB_C_PLAY, {1, t.GetHandCards(wChairID)[cbCount - 1]});
}

// Drives the table into the phase with requests a seat could send.
void DrivePhase(CTableFrameSink& t, BYTE cbPhase) {
  if (cbPhase == 0) return;
  FUZZ_CHECK(Request(t, 0, SUB_C_START, {}));
  FUZZ_CHECK(t.GetGameStatus() == GAME_STATUS_BID);
  if (cbPhase == 1) return;
  FUZZ_CHECK(Request(t, t.GetCurrentUser(), SUB_C_BID, {cbPhase == 2 ? BYTE{1} : BID_TOP}));
  if (cbPhase == 2) return;
  FUZZ_CHECK(t.GetGameStatus() == GAME_STATUS_PLAY);
  if (cbPhase == 3) return;
  FUZZ_CHECK(PlayLowest(t));
  if (cbPhase == 4) return;
  // The landlord plays out as singles, the farmers passing each time.
  const WORD wLandlord = t.GetLandlord();
  while (t.GetGameStatus() == GAME_STATUS_PLAY) {
    FUZZ_CHECK(Request(t, t.GetCurrentUser(), SUB_C_PASS, {}));
    FUZZ_CHECK(Request(t, t.GetCurrentUser(), SUB_C_PASS, {}));
    FUZZ_CHECK(t.GetCurrentUser() == wLandlord);
    FUZZ_CHECK(PlayLowest(t));
  }
  FUZZ_CHECK(t.HasGameEnd() && t.GetLastGameEnd().cbSpring == SPRING_LANDLORD);
}

WORD ChairOf(const CTableFrameSink& t, BYTE cbChair) {
  if (cbChair == 0xFF) return INVALID_CHAIR;
  if (cbChair >= 0xF0) return cbChair;
  if (cbChair >= 0x80) return t.GetCurrentUser();
  return static_cast<WORD>(cbChair % GAME_PLAYER);
}

// The robot's own view, as it shows it.
struct RobotState {
  BYTE cbHandCount, cbTopBid, cbStandingCount;
  BYTE cbHand[MAX_COUNT];
  BYTE cbPending[MAX_COUNT + 1];
  WORD wLandlord, wStanding, wTimer;
  std::int16_t nPending;

  static RobotState Of(const CAndroidUserItemSink& r) {
    RobotState s;
    std::memset(&s, 0, sizeof(s));  // the pad bytes too: states compare bytewise
    s.cbHandCount = r.GetHandCount();
    s.cbTopBid = r.GetTopBid();
    s.cbStandingCount = r.GetStandingCount();
    std::memcpy(s.cbHand, r.GetHandCards(), MAX_COUNT);
    std::memcpy(s.cbPending, r.GetPendingPlay(), MAX_COUNT + 1);
    s.wLandlord = r.GetLandlord();
    s.wStanding = r.GetStandingUser();
    s.wTimer = r.GetRunningTimer();
    s.nPending = r.GetPendingAction();
    return s;
  }
  bool operator==(const RobotState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

bool AllValid(const BYTE* cbCards, std::size_t nCount) {
  for (std::size_t i = 0; i < nCount; i++)
    if (!CGameLogicS::IsValidCard(cbCards[i])) return false;
  return true;
}

// The card bytes of a record the robot accepted are all cards of the deck.
void CheckAcceptedCards(WORD wSubCmdID, const std::vector<BYTE>& bytes, WORD wMeChairID) {
  switch (wSubCmdID) {
    case SUB_S_DEAL:
      FUZZ_CHECK(IsValidChair(wMeChairID));
      FUZZ_CHECK(AllValid(bytes.data() + offsetof(CMD_S_Deal, cbCardData) + wMeChairID * MAX_COUNT,
                          NORMAL_COUNT));
      FUZZ_CHECK(AllValid(bytes.data() + offsetof(CMD_S_Deal, cbBottomCard), BACK_COUNT));
      break;
    case SUB_S_BANKER:
      FUZZ_CHECK(AllValid(bytes.data() + offsetof(CMD_S_Banker, cbBottomCard), BACK_COUNT));
      break;
    case SUB_S_PLAY:
      FUZZ_CHECK(AllValid(bytes.data() + CMD_S_PLAY_HEAD, bytes[0]));
      break;
    default:
      break;
  }
}

void CheckRobot(const CAndroidUserItemSink& r) {
  // The hand: valid cards up to the count, zero after it.
  FUZZ_CHECK(r.GetHandCount() <= MAX_COUNT);
  for (BYTE i = 0; i < MAX_COUNT; i++) {
    if (i < r.GetHandCount())
      FUZZ_CHECK(CGameLogicS::IsValidCard(r.GetHandCards()[i]));
    else
      FUZZ_CHECK(r.GetHandCards()[i] == 0);
  }
  FUZZ_CHECK(r.GetStandingCount() <= MAX_COUNT);
  FUZZ_CHECK(IsChairOrNone(r.GetStandingUser()));
  FUZZ_CHECK(IsChairOrNone(r.GetLandlord()));
  FUZZ_CHECK(r.GetTopBid() <= BID_TOP || r.GetTopBid() == BID_PASS);
  // The pending action: none, a pass, or a play of 1..20 valid cards.
  const std::int16_t nPending = r.GetPendingAction();
  FUZZ_CHECK(nPending >= -1 && nPending <= MAX_COUNT + 1 && nPending != 1);
  if (nPending > 1) {
    FUZZ_CHECK(r.GetPendingPlay()[0] == nPending - 1);
    for (int i = 1; i < nPending; i++) FUZZ_CHECK(CGameLogicS::IsValidCard(r.GetPendingPlay()[i]));
  }
  const WORD wTimer = r.GetRunningTimer();
  FUZZ_CHECK(wTimer == CAndroidUserItemSink::IDI_NONE || wTimer == CAndroidUserItemSink::IDI_BID ||
             wTimer == CAndroidUserItemSink::IDI_ACT);
}

}  // namespace

int FuzzTableMessages(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const BYTE cbPhase = static_cast<BYTE>(in.Byte() % 6);
  const long nSeed = in.Byte();

  CVirtualTableClock clock;  // never advanced: requests are handled by direct calls
  std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(&clock);
  table->GetRandom().Seed(nSeed);
  table->SetSeedWithTime(false);
  CheckingSeat seats[GAME_PLAYER];
  for (WORD i = 0; i < GAME_PLAYER; i++) seats[i].Seat(i);
  table->SetGameClient(&seats[0]);
  table->SetGameAndroid(&seats[1], &seats[2]);
  DrivePhase(*table, cbPhase);
  FUZZ_CHECK(table->CheckInvariants());

  while (!in.AtEnd()) {
    // 1. The request.
    const BYTE cbSub = in.Byte();
    const WORD wChairID = ChairOf(*table, in.Byte());
    std::vector<BYTE> bytes = in.Bytes(in.Byte());
    WORD wSubCmdID = cbSub;
    if (cbSub == 0xF0) {
      // A play of cards the chair holds, picked by index.
      wSubCmdID = SUB_C_PLAY;
      const BYTE cbHeld = table->GetHandCount(wChairID);
      std::vector<BYTE> play{0};
      for (std::size_t i = 0; i < bytes.size() && cbHeld > 0 && play.size() <= MAX_COUNT; i++)
        play.push_back(table->GetHandCards(wChairID)[bytes[i] % cbHeld]);
      play[0] = static_cast<BYTE>(play.size() - 1);
      bytes = play;
    } else if (cbSub == 0xF1) {
      wSubCmdID = static_cast<WORD>((bytes.size() > 0 ? bytes[0] : 0) |
                                    (bytes.size() > 1 ? bytes[1] << 8 : 0));
      bytes.erase(bytes.begin(), bytes.begin() + std::min<std::size_t>(2, bytes.size()));
    }

    // 2. Handle it; check what it did.
    const TableState Before = TableState::Of(*table);
    unsigned nSentBefore = 0;
    for (const CheckingSeat& s : seats) nSentBefore += s.m_nReceived;
    const bool bAccepted = Request(*table, wChairID, wSubCmdID, bytes);
    FUZZ_CHECK(table->CheckInvariants());
    unsigned nSentAfter = 0;
    for (const CheckingSeat& s : seats) nSentAfter += s.m_nReceived;
    if (!bAccepted) {
      FUZZ_CHECK(TableState::Of(*table) == Before);
      FUZZ_CHECK(nSentAfter == nSentBefore);
    }
  }
  table->SetGameClient(nullptr);
  table->SetGameAndroid(nullptr, nullptr);
  return 0;
}

int FuzzRobotMessages(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const BYTE cbChair = static_cast<BYTE>(in.Byte() % 4);
  const long nSeed = in.Byte();

  // The robot's requests go to a real table (which has no game running).
  CVirtualTableClock clock;
  std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(&clock);
  table->GetRandom().Seed(nSeed);
  table->SetSeedWithTime(false);
  std::unique_ptr<CAndroidUserItemSink> robot = CAndroidUserItemSink::create(&clock);
  robot->SetTableFrameSink(table.get());
  if (cbChair < GAME_PLAYER) robot->SetMeChairID(cbChair);
  CheckRobot(*robot);

  while (!in.AtEnd()) {
    const WORD wSubCmdID = in.Byte();
    const BYTE cbLength = in.Byte();
    const double fWait = (in.Byte() % 100) / 10.0;
    std::vector<BYTE> bytes = in.Bytes(cbLength);

    const RobotState Before = RobotState::Of(*robot);
    const bool bAccepted = robot->OnEventGameMessage(
        wSubCmdID, bytes.empty() ? nullptr : bytes.data(), static_cast<WORD>(bytes.size()));
    CheckRobot(*robot);
    if (!bAccepted) FUZZ_CHECK(RobotState::Of(*robot) == Before);
    if (bAccepted) CheckAcceptedCards(wSubCmdID, bytes, robot->GetMeChairID());
    clock.Advance(fWait);
    CheckRobot(*robot);
  }
  // Whatever is still pending fires.
  clock.Advance(10);
  CheckRobot(*robot);
  FUZZ_CHECK(robot->GetRunningTimer() == CAndroidUserItemSink::IDI_NONE);
  robot->SetTableFrameSink(nullptr);
  return 0;
}

}  // namespace tablefuzz
