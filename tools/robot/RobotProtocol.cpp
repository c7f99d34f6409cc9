/*
 * Translates between lines of text and the moves of a three-seat card game, and runs a robot
 * behind that text. A session hands a line to ParseCommand, which checks its form; ApplyEvent then
 * passes events to the seat view, which judges them against the game so far. On "go" the session
 * asks its robot for a bid or a play from that same view and writes the answer as a line. The
 * other direction, for a program that drives such a robot, is the functions that write event lines
 * and ParseAnswer, which reads the reply.
 */
#include "tools/robot/RobotProtocol.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rules/DealShaper.h"
#include "rules/FastPlayout.h"
#include "rules/PlayEnumerator.h"

namespace robotproto {

namespace {

using Logic = CCardLogic<CTableRules>;

// The position in the string carries the value: face is index + 1, so A is 1, T is 10 and K is 13,
// while the suit is the index itself. Reordering either string changes the card bytes that
// ParseCard builds.
const char kFaces[] = "A23456789TJQK";  // face 1 .. 13
const char kSuits[] = "dchs";           // colour 0 .. 3

// Runs of blanks count as one separator, and a carriage return is a blank, so lines ending in CR
// LF read the same as lines ending in LF. A blank line gives an empty list.
std::vector<std::string> SplitWords(const std::string& szLine) {
  std::vector<std::string> Words;
  size_t i = 0;
  while (i < szLine.size()) {
    while (i < szLine.size() && (szLine[i] == ' ' || szLine[i] == '\t' || szLine[i] == '\r')) i++;
    size_t j = i;
    while (j < szLine.size() && szLine[j] != ' ' && szLine[j] != '\t' && szLine[j] != '\r') j++;
    if (j > i) Words.push_back(szLine.substr(i, j - i));
    i = j;
  }
  return Words;
}

bool ParseNumber(const std::string& szWord, unsigned nMax, unsigned& nValue) {
  // Nine digits at most fit in 32 bits (999999999), so strtoul below cannot overflow. The digit
  // test that follows also refuses signs, which strtoul would accept.
  if (szWord.empty() || szWord.size() > 9) return false;
  for (char c : szWord)
    if (c < '0' || c > '9') return false;
  const unsigned long n = std::strtoul(szWord.c_str(), nullptr, 10);
  if (n > nMax) return false;
  nValue = static_cast<unsigned>(n);
  return true;
}

bool ParseSeat(const std::string& szWord, WORD& wSeat) {
  unsigned n = 0;
  if (!ParseNumber(szWord, GAME_PLAYER - 1, n)) return false;
  wSeat = static_cast<WORD>(n);
  return true;
}

// Cards from word iFirst on; at most nMax, each once.
bool ParseCards(const std::vector<std::string>& Words, size_t iFirst, BYTE cbCards[], BYTE& cbCount,
                std::string& szError) {
  cbCount = 0;
  for (size_t i = iFirst; i < Words.size(); i++) {
    // Tested before a card is stored, so at most MAX_COUNT cards are written; the caller's array
    // needs that much room. After a failure cbCards and cbCount still hold the cards read before
    // the bad word, so callers must go by the return value.
    if (cbCount >= MAX_COUNT) {
      szError = "too many cards";
      return false;
    }
    BYTE cbCard = 0;
    if (!ParseCard(Words[i], cbCard)) {
      szError = "not a card: " + Words[i];
      return false;
    }
    for (BYTE k = 0; k < cbCount; k++)
      if (cbCards[k] == cbCard) {
        szError = "card given twice: " + Words[i];
        return false;
      }
    cbCards[cbCount++] = cbCard;
  }
  return true;
}

}  // namespace

bool ParseCard(const std::string& szWord, BYTE& cbCard) {
  // The jokers are matched first because neither S nor B is a face letter, so the lookup below
  // would refuse them. Letters are case-sensitive.
  if (szWord == "SJ") {
    cbCard = CARD_SMALL_JOKER;
    return true;
  }
  if (szWord == "BJ") {
    cbCard = CARD_BIG_JOKER;
    return true;
  }
  if (szWord.size() != 2) return false;
  const char* pFace = std::strchr(kFaces, szWord[0]);
  const char* pSuit = std::strchr(kSuits, szWord[1]);
  // strchr also finds the terminating zero, so a zero character in the word would pass as a face
  // or suit past the end of the table; it has to be refused by name.
  if (szWord[0] == 0 || szWord[1] == 0 || pFace == nullptr || pSuit == nullptr) return false;
  // Suit goes in the high four bits and face in the low four: "Ts" has suit index 3 and face index
  // 9, giving 0x30 | 10 = 0x3A. CardText undoes this.
  cbCard = static_cast<BYTE>(((pSuit - kSuits) << 4) | ((pFace - kFaces) + 1));
  return true;
}

std::string CardText(BYTE cbCard) {
  if (cbCard == CARD_SMALL_JOKER) return "SJ";
  if (cbCard == CARD_BIG_JOKER) return "BJ";
  if (!Logic::IsValidCard(cbCard)) return "??";
  std::string s;
  s += kFaces[(cbCard & MASK_VALUE) - 1];
  s += kSuits[(cbCard & MASK_COLOR) >> 4];
  return s;
}

std::string CardsText(const BYTE cbCards[], BYTE cbCount) {
  std::string s;
  for (BYTE i = 0; i < cbCount; i++) {
    if (i > 0) s += ' ';
    s += CardText(cbCards[i]);
  }
  return s;
}

// Checks the form of a line, not whether the move fits the game. The kind is set last in each
// branch, after the operands have passed, so a refused line leaves the default kind. A blank line
// succeeds with the default command.
bool ParseCommand(const std::string& szLine, tagCommand& Command, std::string& szError) {
  Command = tagCommand{};
  const std::vector<std::string> W = SplitWords(szLine);
  if (W.empty()) return true;
  const std::string& szName = W[0];
  // The limits count the command word too: "pass 1" is two words.
  auto Need = [&](size_t nMin, size_t nMax) {
    if (W.size() < nMin || W.size() > nMax) {
      szError = szName + ": wrong number of words";
      return false;
    }
    return true;
  };
  if (szName == "newgame") {
    if (!Need(3 + NORMAL_COUNT, 3 + NORMAL_COUNT)) return false;
    if (!ParseSeat(W[1], Command.wSeat) || !ParseSeat(W[2], Command.wFirst)) {
      szError = "newgame: seats are 0, 1 or 2";
      return false;
    }
    if (!ParseCards(W, 3, Command.cbCards, Command.cbCount, szError)) return false;
    Command.eKind = tagCommand::kNewGame;
  } else if (szName == "bid") {
    if (!Need(3, 3)) return false;
    unsigned n = 0;
    if (!ParseSeat(W[1], Command.wSeat) || !ParseNumber(W[2], CSeatView::kTopBid, n)) {
      szError = "bid: a seat 0..2 and a bid 0..3";
      return false;
    }
    Command.cbBid = static_cast<BYTE>(n);
    Command.eKind = tagCommand::kBid;
  } else if (szName == "landlord") {
    // The exact word count matters beyond the message: ApplyEvent hands the bottom cards to
    // OnLandlord without a count, so exactly BACK_COUNT of them must have been read.
    if (!Need(2 + BACK_COUNT, 2 + BACK_COUNT)) return false;
    if (!ParseSeat(W[1], Command.wSeat)) {
      szError = "landlord: seats are 0, 1 or 2";
      return false;
    }
    if (!ParseCards(W, 2, Command.cbCards, Command.cbCount, szError)) return false;
    Command.eKind = tagCommand::kLandlord;
  } else if (szName == "play") {
    // At least one card is required, so an empty play cannot stand in for a pass.
    if (!Need(3, 2 + MAX_COUNT)) return false;
    if (!ParseSeat(W[1], Command.wSeat)) {
      szError = "play: seats are 0, 1 or 2";
      return false;
    }
    if (!ParseCards(W, 2, Command.cbCards, Command.cbCount, szError)) return false;
    Command.eKind = tagCommand::kPlay;
  } else if (szName == "pass") {
    if (!Need(2, 2)) return false;
    if (!ParseSeat(W[1], Command.wSeat)) {
      szError = "pass: seats are 0, 1 or 2";
      return false;
    }
    Command.eKind = tagCommand::kPass;
  } else if (szName == "go") {
    if (!Need(1, 2)) return false;
    if (W.size() == 2) {
      if (!ParseNumber(W[1], 3600000, Command.nTimeMs)) {
        szError = "go: the time is whole milliseconds up to 3600000";
        return false;
      }
      Command.bHasTime = true;
    }
    Command.eKind = tagCommand::kGo;
  } else if (szName == "isready") {
    if (!Need(1, 1)) return false;
    Command.eKind = tagCommand::kIsReady;
  } else if (szName == "quit") {
    if (!Need(1, 1)) return false;
    Command.eKind = tagCommand::kQuit;
  } else {
    szError = "unknown command: " + szName;
    return false;
  }
  return true;
}

// The view decides whether an event fits, and its plain yes or no is turned into one message per
// command that names the possible reasons together. Kinds that are not game events are refused.
bool ApplyEvent(CSeatView& View, const tagCommand& Command, std::string& szError) {
  bool bOk = false;
  switch (Command.eKind) {
    case tagCommand::kNewGame:
      bOk = View.NewGame(Command.wSeat, Command.cbCards, Command.cbCount, Command.wFirst);
      if (!bOk) szError = "newgame: not a hand of 17 different cards";
      return bOk;
    case tagCommand::kBid:
      bOk = View.OnBid(Command.wSeat, Command.cbBid);
      if (!bOk) szError = "bid: not this seat's turn to bid, or not above the top bid";
      return bOk;
    case tagCommand::kLandlord:
      bOk = View.OnLandlord(Command.wSeat, Command.cbCards);
      if (!bOk) szError = "landlord: not the top bidder, or bottom cards already seen";
      return bOk;
    case tagCommand::kPlay:
      bOk = View.OnPlay(Command.wSeat, Command.cbCards, Command.cbCount);
      if (!bOk) szError = "play: not this seat's turn, or not a play it can make";
      return bOk;
    case tagCommand::kPass:
      bOk = View.OnPass(Command.wSeat);
      if (!bOk) szError = "pass: not this seat's turn, or nothing to pass on";
      return bOk;
    default:
      szError = "not an event";
      return false;
  }
}

// This and the line writers below produce what ParseCommand reads back. They do not check their
// arguments: PlayLine with no cards gives a line of two words, which ParseCommand refuses, so a
// pass needs PassLine.
std::string NewGameLine(WORD wSeat, WORD wFirst, const BYTE cbCards[], BYTE cbCount) {
  return "newgame " + std::to_string(wSeat) + " " + std::to_string(wFirst) + " " +
         CardsText(cbCards, cbCount);
}
std::string BidLine(WORD wSeat, BYTE cbBid) {
  return "bid " + std::to_string(wSeat) + " " + std::to_string(cbBid);
}
std::string LandlordLine(WORD wSeat, const BYTE cbBottom[BACK_COUNT]) {
  return "landlord " + std::to_string(wSeat) + " " + CardsText(cbBottom, BACK_COUNT);
}
std::string PlayLine(WORD wSeat, const BYTE cbCards[], BYTE cbCount) {
  return "play " + std::to_string(wSeat) + " " + CardsText(cbCards, cbCount);
}
std::string PassLine(WORD wSeat) { return "pass " + std::to_string(wSeat); }
std::string GoLine(unsigned nTimeMs) { return "go " + std::to_string(nTimeMs); }

// Checks the shape of the reply, not whether the bid or play is legal at this point. A "play"
// without cards or a "bid" without a number matches no branch and ends as "not an answer".
bool ParseAnswer(const std::string& szLine, tagAnswer& Answer, std::string& szError) {
  Answer = tagAnswer{};
  const std::vector<std::string> W = SplitWords(szLine);
  if (W.empty()) {
    szError = "empty answer";
    return false;
  }
  if (W[0] == "bid" && W.size() == 2) {
    unsigned n = 0;
    if (!ParseNumber(W[1], CSeatView::kTopBid, n)) {
      szError = "bid: 0..3";
      return false;
    }
    Answer.eKind = tagAnswer::kBid;
    Answer.cbBid = static_cast<BYTE>(n);
    return true;
  }
  if (W[0] == "play" && W.size() >= 2) {
    // The kind is set before the cards are read, so a failed answer may already say kPlay with
    // part of its cards; the return value decides.
    Answer.eKind = tagAnswer::kPlay;
    return ParseCards(W, 1, Answer.cbCards, Answer.cbCount, szError);
  }
  if (W[0] == "pass" && W.size() == 1) {
    Answer.eKind = tagAnswer::kPass;
    return true;
  }
  szError = "not an answer: " + szLine;
  return false;
}

std::string AnswerLine(const tagAnswer& Answer) {
  switch (Answer.eKind) {
    case tagAnswer::kBid:
      return "bid " + std::to_string(Answer.cbBid);
    case tagAnswer::kPlay:
      return "play " + CardsText(Answer.cbCards, Answer.cbCount);
    default:
      return "pass";
  }
}

// ---- Robots ------------------------------------------------------------------------------

void RandomPlay(const CSeatView& View, CRandom48& Random, tagOutCardResult& Result) {
  // An empty result stands for a pass, and is also what a call out of turn gets.
  Result = {};
  if (View.GetPhase() != CSeatView::kPlaying || View.GetCurrent() != View.GetMe()) return;
  // make_unique zeroes the array, so an entry the enumerator does not fill counts as having no
  // plays.
  auto pTypes = std::make_unique<tagOutCardTypeResult[]>(TYPE_ENTRY_COUNT);
  if (View.GetStandingCount() == 0)
    CPlayEnumerator::AnalyseOutCardType(View.GetHand(), View.GetHandCount(), pTypes.get());
  else
    CPlayEnumerator::AnalyseOutCardType(View.GetHand(), View.GetHandCount(),
                                        View.GetStandingCards(), View.GetStandingCount(),
                                        pTypes.get());
  std::vector<tagOutCardResult> Plays;
  // The pass is one entry among the distinct plays: with three plays it is drawn about one time in
  // four. It is missing when leading, where passing is not allowed.
  if (View.GetStandingCount() > 0) Plays.push_back(tagOutCardResult{});  // the pass
  for (BYTE t = 0; t < TYPE_ENTRY_COUNT; t++)
    for (BYTE k = 0; k < pTypes[t].cbCardTypeCount; k++) {
      tagOutCardResult Play{};
      Play.cbCardCount = pTypes[t].cbEachHandCardCount[k];
      // Guards the copy below, as the result has room for MAX_COUNT cards.
      if (Play.cbCardCount == 0 || Play.cbCardCount > MAX_COUNT) continue;
      std::memcpy(Play.cbResultCard, pTypes[t].cbCardData[k], Play.cbCardCount);
      // Sorting gives the same cards one order, so that the byte comparison below recognises a
      // play the enumerator listed twice. Without it such a play would be drawn more often than
      // the others.
      Logic::SortCardList(Play.cbResultCard, Play.cbCardCount, SORT_BY_VALUE);
      if (!View.IsLegalOwnPlay(Play.cbResultCard, Play.cbCardCount)) continue;
      bool bSeen = false;
      for (const tagOutCardResult& P : Plays)
        bSeen = bSeen || (P.cbCardCount == Play.cbCardCount &&
                          std::memcmp(P.cbResultCard, Play.cbResultCard, Play.cbCardCount) == 0);
      if (!bSeen) Plays.push_back(Play);
    }
  // Reached only when leading, since otherwise the list holds at least the pass. Taking the last
  // card relies on the hand being ordered with its smallest card at the end.
  if (Plays.empty()) {
    // Leading always has the smallest card.
    Result.cbCardCount = 1;
    Result.cbResultCard[0] = View.GetHand()[View.GetHandCount() - 1];
    return;
  }
  Result = Plays[static_cast<size_t>(Random.Next()) % Plays.size()];
}

namespace {

// Both robots bid with the table robots' rule on their own 17 cards.
BYTE OwnCardsBid(const CSeatView& View) {
  tagExpertSettings Settings;
  // A throwaway expert does the bidding, so a bid leaves the calling robot's state alone; the
  // random robot's generator, for one, does not advance.
  Settings.bSampledBid = false;
  return CExpertRobot(Settings).Bid(View);
}

class CExpertViewRobot : public IViewRobot {
 public:
  CExpertViewRobot(const tagExpertSettings& Settings, std::uint64_t nSeed)
      : m_Expert(Settings), m_nSeed(nSeed) {}
  BYTE Bid(const CSeatView& View) override { return m_Expert.Bid(View); }
  void Play(const CSeatView& View, unsigned nTimeMs, tagOutCardResult& Result) override {
    tagExpertSettings Settings = m_Expert.GetSettings();
    const tagExpertSettings Own = Settings;
    // The time from "go" replaces the budget when no fixed sample count is set, and for this
    // decision alone. With an own budget of 200, "go 50" plays at 50 and the restore below puts
    // 200 back for the next call.
    if (nTimeMs != 0 && Settings.nSamples == 0) Settings.nBudgetMs = nTimeMs;
    m_Expert.SetSettings(Settings);
    // The first decision uses the seed itself and later ones add a multiple of the constant.
    // Unsigned arithmetic wraps, and as the constant is odd, no seed returns before the 64-bit
    // counter does. The run of seeds depends on the starting seed and the number of plays asked
    // for, not on the bids.
    m_Expert.Play(View, m_nSeed + (m_nDecisions++) * 0x9E3779B97F4A7C15ull, Result);
    m_Expert.SetSettings(Own);
  }

 private:
  CExpertRobot m_Expert;
  std::uint64_t m_nSeed;
  std::uint64_t m_nDecisions = 0;
};

// The quick robot the expert bids with, on the seat's own hand and the counts of the others.
class CQuickViewRobot : public IViewRobot {
 public:
  BYTE Bid(const CSeatView& View) override { return OwnCardsBid(View); }
  void Play(const CSeatView& View, unsigned /*nTimeMs*/, tagOutCardResult& Result) override {
    Result = {};
    // Zeroed so that the other seats' hands stay empty: the robot is told how many cards they
    // hold, not which.
    tagRankWorld W{};
    const WORD wMe = View.GetMe();
    CFastPlayout::AddCards(W.cbHand[wMe], View.GetHand(), View.GetHandCount());
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      W.cbCount[c] = View.GetCardsLeft(c);
      W.cbPlayTimes[c] = View.GetPlayTimes(c);
    }
    W.cbCount[wMe] = View.GetHandCount();
    W.wLandlord = View.GetLandlord();
    W.wCurrent = wMe;
    // INVALID_CHAIR marks a lead; the standing move then keeps its zeroes.
    W.wStandingUser = View.GetStandingCount() > 0 ? View.GetStandingUser() : INVALID_CHAIR;
    if (View.GetStandingCount() > 0)
      W.Standing = CFastPlayout::MoveOf(View.GetStandingCards(), View.GetStandingCount());
    tagRankMove Move;
    CFastPlayout::Choose(W, Move);
    // No move found leaves the result empty, which the session reports as a pass.
    if (Move.cbType == CT_INVALID) return;
    BYTE cbLeft[RANK_COUNT];
    // The move says how many cards of each rank to use, not which suits. This copy is counted down
    // while walking the hand, so the first matching cards are taken: with a count of 2 and 8s 8h
    // 8c in that order, 8s and 8h go.
    std::memcpy(cbLeft, Move.cbUsed, sizeof(cbLeft));
    for (BYTE i = 0; i < View.GetHandCount(); i++) {
      const BYTE cbCard = View.GetHand()[i];
      BYTE& n = cbLeft[CFastPlayout::RankOf(cbCard)];
      if (n > 0) {
        n--;
        Result.cbResultCard[Result.cbCardCount++] = cbCard;
      }
    }
  }
};

class CRandomViewRobot : public IViewRobot {
 public:
  // The mask keeps the seed non-negative in a 32-bit long. Seeds that differ only above the low 31
  // bits play alike: 0x80000005 becomes 5.
  explicit CRandomViewRobot(std::uint64_t nSeed)
      : m_Random(static_cast<long>(nSeed & 0x7FFFFFFF)) {}
  BYTE Bid(const CSeatView& View) override { return OwnCardsBid(View); }
  void Play(const CSeatView& View, unsigned /*nTimeMs*/, tagOutCardResult& Result) override {
    RandomPlay(View, m_Random, Result);
  }

 private:
  CRandom48 m_Random;
};

}  // namespace

// An unknown name gives null, which the caller must test for. The random robot takes no notice of
// the settings, and the quick one of neither settings nor seed.
std::unique_ptr<IViewRobot> MakeViewRobot(const std::string& szName,
                                          const tagExpertSettings& Settings, std::uint64_t nSeed) {
  if (szName == "expert") return std::make_unique<CExpertViewRobot>(Settings, nSeed);
  if (szName == "random") return std::make_unique<CRandomViewRobot>(nSeed);
  if (szName == "quick") return std::make_unique<CQuickViewRobot>();
  return nullptr;
}

// Returns false for "quit" alone; a bad line gives an "error" reply and the session goes on. An
// empty szOut means there is nothing to send, as after a blank line or an accepted event.
bool CRobotSession::HandleLine(const std::string& szLine, std::string& szOut) {
  szOut.clear();
  tagCommand Command;
  std::string szError;
  if (!ParseCommand(szLine, Command, szError)) {
    szOut = "error " + szError;
    return true;
  }
  switch (Command.eKind) {
    case tagCommand::kEmpty:
      return true;
    case tagCommand::kQuit:
      return false;
    case tagCommand::kIsReady:
      szOut = "readyok";
      return true;
    case tagCommand::kGo: {
      tagAnswer Answer;
      // "go" does not move the game on: the robot sees the view as const, so its own bid or play
      // counts only once it comes back as an event line. A second "go" before that asks for the
      // same turn again.
      if (m_View.GetPhase() == CSeatView::kBidding && m_View.GetCurrent() == m_View.GetMe()) {
        Answer.eKind = tagAnswer::kBid;
        Answer.cbBid = m_pRobot->Bid(m_View);
      } else if (m_View.GetPhase() == CSeatView::kPlaying &&
                 m_View.GetCurrent() == m_View.GetMe()) {
        tagOutCardResult Result{};
        // A missing time and "go 0" both reach the robot as 0, which the expert takes as keeping
        // its own budget.
        m_pRobot->Play(m_View, Command.bHasTime ? Command.nTimeMs : 0, Result);
        Answer.eKind = Result.cbCardCount == 0 ? tagAnswer::kPass : tagAnswer::kPlay;
        Answer.cbCount = Result.cbCardCount;
        std::memcpy(Answer.cbCards, Result.cbResultCard, Result.cbCardCount);
      } else {
        szOut = "error go: it is not this robot's turn";
        return true;
      }
      szOut = AnswerLine(Answer);
      return true;
    }
    default:
      if (!ApplyEvent(m_View, Command, szError)) szOut = "error " + szError;
      return true;
  }
}

}  // namespace robotproto
