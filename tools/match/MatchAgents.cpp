// The agents of the match: the table robots, the view robots and a program on the robot
// protocol.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "common/WireRecord.h"
#include "table/AndroidUserItemSink.h"
#include "tools/match/Match.h"
#include "tools/robot/RobotProtocol.h"

extern char** environ;

namespace {

// ---- The table robots -------------------------------------------------------------------

// A robot seat of the table without a clock: it decides as soon as its turn comes, and the
// referee collects the pending play instead of waiting for its timer.
class CRulesAgent : public IMatchAgent, private IRobotDecisionObserver {
 public:
  CRulesAgent() { m_Robot.SetDecisionObserver(this); }
  void NewGame(WORD wChair, std::uint64_t nSeed) override {
    m_Random.Seed(static_cast<long>(nSeed & 0x7FFFFFFF));
    m_Robot.SetRandom(m_Random);
    m_Robot.SetMeChairID(wChair);
  }
  void OnMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    m_Robot.OnEventGameMessage(wSubCmdID, pData, wDataSize);
  }
  bool Play(tagOutCardResult& Result) override {
    Result = {};
    const std::int16_t nPending = m_Robot.GetPendingAction();
    if (nPending < 0) return false;
    if (nPending > 0) {
      Result.cbCardCount = m_Robot.GetPendingPlay()[0];
      CopyCards(Result.cbResultCard, m_Robot.GetPendingPlay() + 1, Result.cbCardCount);
    }
    m_Robot.OnT_Act(0);  // no table: nothing is sent, the pending play is cleared
    return true;
  }
  bool Bid(BYTE& cbBid) override {
    // The robot notes its bid timer at its turn; without a clock the referee fires it.
    if (m_Robot.GetRunningTimer() != CAndroidUserItemSink::IDI_BID) return false;
    m_bBidSeen = false;
    m_Robot.OnT_Bid(0);  // no table: nothing is sent, the bid is reported
    cbBid = m_cbBid;
    return m_bBidSeen;
  }
  std::uint64_t OwnDecisionNs() const override { return m_nLastNs; }

 private:
  void OnRobotDecision(const tagRobotDecision& Decision) override {
    if (Decision.cbKind == tagRobotDecision::kPlay)
      m_nLastNs = std::max<std::uint64_t>(1, Decision.nNanoseconds);
    if (Decision.cbKind == tagRobotDecision::kBid) {
      m_cbBid = Decision.cbBid;
      m_bBidSeen = true;
    }
  }

  std::uint64_t m_nLastNs = 0;
  BYTE m_cbBid = BID_PASS;
  bool m_bBidSeen = false;
  CRandom48 m_Random;
  CAndroidUserItemSink m_Robot;
};

// ---- Agents on a seat's view -------------------------------------------------------------

// Keeps the seat's view from the table's messages, reading only its own row of the deal.
class CViewAgent : public IMatchAgent {
 public:
  void NewGame(WORD wChair, std::uint64_t nSeed) override {
    m_wChair = wChair;
    m_nSeed = nSeed;
    m_View.Clear();
  }
  void OnMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    switch (wSubCmdID) {
      case SUB_S_DEAL: {
        CMD_S_Deal Deal;
        if (!wire::ReadExact(pData, wDataSize, Deal) || m_wChair >= GAME_PLAYER) return;
        if (m_View.NewGame(m_wChair, Deal.cbCardData[m_wChair], NORMAL_COUNT, Deal.wCurrentUser))
          OnEvent(robotproto::NewGameLine(m_wChair, Deal.wCurrentUser, m_View.GetHand(),
                                          m_View.GetHandCount()));
        return;
      }
      case SUB_S_BID: {
        CMD_S_Bid Bid;
        if (!wire::ReadExact(pData, wDataSize, Bid)) return;
        const BYTE cbBid = Bid.cbBid == BID_PASS ? CSeatView::kBidPass : Bid.cbBid;
        if (m_View.OnBid(Bid.wBidUser, cbBid)) OnEvent(robotproto::BidLine(Bid.wBidUser, cbBid));
        return;
      }
      case SUB_S_BANKER: {
        CMD_S_Banker Banker;
        if (!wire::ReadExact(pData, wDataSize, Banker)) return;
        if (m_View.OnLandlord(Banker.wLandlord, Banker.cbBottomCard))
          OnEvent(robotproto::LandlordLine(Banker.wLandlord, Banker.cbBottomCard));
        return;
      }
      case SUB_S_PLAY: {
        if (!IsValidPlayMessageSize(pData, wDataSize)) return;
        CMD_S_Play Play{};
        std::memcpy(&Play, pData, wDataSize);
        if (m_View.OnPlay(Play.wPlayUser, Play.cbCardData, Play.cbCardCount))
          OnEvent(robotproto::PlayLine(Play.wPlayUser, Play.cbCardData, Play.cbCardCount));
        return;
      }
      case SUB_S_PASS: {
        CMD_S_Pass Pass;
        if (!wire::ReadExact(pData, wDataSize, Pass)) return;
        if (m_View.OnPass(Pass.wPassUser)) OnEvent(robotproto::PassLine(Pass.wPassUser));
        return;
      }
      default:
        return;
    }
  }

 protected:
  // An event the view accepted, as a protocol line.
  virtual void OnEvent(const std::string& /*szLine*/) {}

  WORD m_wChair = INVALID_CHAIR;
  std::uint64_t m_nSeed = 0;
  CSeatView m_View;
};

class CRobotViewAgent : public CViewAgent {
 public:
  CRobotViewAgent(std::string szName, const tagExpertSettings& Settings)
      : m_szName(std::move(szName)), m_Settings(Settings) {}
  void NewGame(WORD wChair, std::uint64_t nSeed) override {
    CViewAgent::NewGame(wChair, nSeed);
    m_pRobot = robotproto::MakeViewRobot(m_szName, m_Settings, nSeed);
  }
  bool Play(tagOutCardResult& Result) override {
    Result = {};
    if (!m_pRobot || m_View.GetCurrent() != m_View.GetMe()) return false;
    m_pRobot->Play(m_View, 0, Result);
    return true;
  }
  bool Bid(BYTE& cbBid) override {
    if (!m_pRobot || m_View.GetPhase() != CSeatView::kBidding ||
        m_View.GetCurrent() != m_View.GetMe())
      return false;
    const BYTE cbOwn = m_pRobot->Bid(m_View);
    cbBid = cbOwn == CSeatView::kBidPass ? BID_PASS : cbOwn;
    return true;
  }

 private:
  std::string m_szName;
  tagExpertSettings m_Settings;
  std::unique_ptr<robotproto::IViewRobot> m_pRobot;
};

// ---- A program on the robot protocol --------------------------------------------------

// The program runs as a child process on two pipes, started without a shell: the command
// is split into words at spaces and tabs, and its first word is looked up on PATH.
class CPipeAgent : public CViewAgent {
 public:
  explicit CPipeAgent(unsigned nTimeMs) : m_nTimeMs(nTimeMs) {}
  ~CPipeAgent() override { Stop(); }

  bool Start(const std::string& szCommand, std::string& szError) {
    std::vector<std::string> Words;
    for (size_t i = 0; i < szCommand.size();) {
      while (i < szCommand.size() && (szCommand[i] == ' ' || szCommand[i] == '\t')) i++;
      size_t j = i;
      while (j < szCommand.size() && szCommand[j] != ' ' && szCommand[j] != '\t') j++;
      if (j > i) Words.push_back(szCommand.substr(i, j - i));
      i = j;
    }
    if (Words.empty()) {
      szError = "pipe: needs a command";
      return false;
    }
    std::vector<char*> Argv;
    for (std::string& w : Words) Argv.push_back(w.data());
    Argv.push_back(nullptr);

    int ToChild[2], FromChild[2];
    if (pipe2(ToChild, O_CLOEXEC) != 0) {
      szError = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    if (pipe2(FromChild, O_CLOEXEC) != 0) {
      szError = std::string("pipe: ") + std::strerror(errno);
      close(ToChild[0]);
      close(ToChild[1]);
      return false;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, ToChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, FromChild[1], STDOUT_FILENO);
    const int nError = posix_spawnp(&m_Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(ToChild[0]);
    close(FromChild[1]);
    if (nError != 0) {
      close(ToChild[1]);
      close(FromChild[0]);
      m_Pid = -1;
      szError = "pipe: cannot start " + Words[0] + ": " + std::strerror(nError);
      return false;
    }
    m_nIn = ToChild[1];
    m_nOut = FromChild[0];
    return true;
  }

  bool Play(tagOutCardResult& Result) override {
    Result = {};
    m_szError.clear();
    robotproto::tagAnswer Answer;
    if (!Ask(Answer)) return false;
    if (Answer.eKind == robotproto::tagAnswer::kBid) {
      m_szError = "not a play";
      return false;
    }
    Result.cbCardCount = Answer.cbCount;
    CopyCards(Result.cbResultCard, Answer.cbCards, Answer.cbCount);
    return true;
  }
  // Sends go and reads the first answer; error lines about earlier events are noted and
  // skipped.
  bool Ask(robotproto::tagAnswer& Answer) {
    if (!Send(robotproto::GoLine(m_nTimeMs))) return false;
    const auto tDeadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nTimeMs + kGraceMs);
    std::string szLine;
    while (ReadLine(tDeadline, szLine)) {
      if (szLine.rfind("error", 0) == 0) {
        m_szError = szLine;
        continue;
      }
      std::string szError;
      if (!robotproto::ParseAnswer(szLine, Answer, szError)) {
        m_szError = "not an answer: " + szLine;
        return false;
      }
      return true;
    }
    if (m_szError.empty()) m_szError = "no answer in time";
    return false;
  }
  // A bid answers with "bid N" (0: a pass); a play or a pass is no bid.
  bool Bid(BYTE& cbBid) override {
    m_szError.clear();
    robotproto::tagAnswer Answer;
    if (!Ask(Answer)) return false;
    if (Answer.eKind != robotproto::tagAnswer::kBid) {
      m_szError = "not a bid";
      return false;
    }
    cbBid = Answer.cbBid == CSeatView::kBidPass ? BID_PASS : Answer.cbBid;
    return true;
  }
  std::string LastError() const override { return m_szError; }

 protected:
  void OnEvent(const std::string& szLine) override { Send(szLine); }

 private:
  static constexpr unsigned kGraceMs = 10000;  // beyond the time limit before giving up

  bool Send(const std::string& szLine) {
    if (m_nIn < 0) return false;
    std::string szData = szLine + "\n";
    // A program that has ended must not end the referee: SIGPIPE is held back while writing
    // and, when the write fails with EPIPE, taken off this thread before it is let through.
    sigset_t PipeSignal, OldMask;
    sigemptyset(&PipeSignal);
    sigaddset(&PipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &PipeSignal, &OldMask);
    size_t nDone = 0;
    bool bOk = true;
    while (nDone < szData.size()) {
      const ssize_t n = write(m_nIn, szData.data() + nDone, szData.size() - nDone);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (errno == EPIPE) {
          const timespec Zero{0, 0};
          while (sigtimedwait(&PipeSignal, nullptr, &Zero) == SIGPIPE) {
          }
        }
        bOk = false;
        break;
      }
      nDone += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);
    if (!bOk) {
      m_szError = "the program stopped reading";
      close(m_nIn);
      m_nIn = -1;
    }
    return bOk;
  }

  bool ReadLine(std::chrono::steady_clock::time_point tDeadline, std::string& szLine) {
    for (;;) {
      const size_t nEnd = m_szBuffer.find('\n');
      if (nEnd != std::string::npos) {
        szLine = m_szBuffer.substr(0, nEnd);
        m_szBuffer.erase(0, nEnd + 1);
        return true;
      }
      if (m_nOut < 0 || m_szBuffer.size() > kMaxLine) return false;
      const auto tLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
          tDeadline - std::chrono::steady_clock::now());
      if (tLeft.count() <= 0) return false;
      pollfd Poll{m_nOut, POLLIN, 0};
      const int nReady = poll(&Poll, 1, static_cast<int>(tLeft.count()));
      if (nReady < 0 && errno == EINTR) continue;
      if (nReady <= 0) return false;
      char cbData[4096];
      const ssize_t n = read(m_nOut, cbData, sizeof(cbData));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(m_nOut);
        m_nOut = -1;
        continue;  // what is buffered may still hold a line
      }
      m_szBuffer.append(cbData, static_cast<size_t>(n));
    }
  }

  void Stop() {
    if (m_nIn >= 0) {
      Send("quit");
      if (m_nIn >= 0) close(m_nIn);
      m_nIn = -1;
    }
    if (m_nOut >= 0) close(m_nOut);
    m_nOut = -1;
    if (m_Pid <= 0) return;
    // A second to leave on its own after quit, then it is stopped.
    for (int i = 0; i < 100; i++) {
      if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) {
        m_Pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
    m_Pid = -1;
  }

  static constexpr size_t kMaxLine = 1 << 16;
  unsigned m_nTimeMs;
  pid_t m_Pid = -1;
  int m_nIn = -1;
  int m_nOut = -1;
  std::string m_szBuffer;
  std::string m_szError;
};

}  // namespace

std::unique_ptr<IMatchAgent> MakeMatchAgent(const std::string& szName,
                                            const tagMatchOptions& Options, std::string& szError) {
  if (szName == "rules") return std::make_unique<CRulesAgent>();
  if (szName == "random" || szName == "expert" || szName == "quick") {
    tagExpertSettings Settings;
    Settings.nBudgetMs = Options.nExpertSamples != 0 ? 0 : Options.nExpertBudgetMs;
    Settings.nSamples = Options.nExpertSamples;
    Settings.bSampledBid = Options.bExpertSampledBid;
    Settings.bRulesPlayouts = Options.bExpertRulesPlayouts;
    Settings.dDropSigmas = Options.dExpertDropSigmas;
    return std::make_unique<CRobotViewAgent>(szName, Settings);
  }
  if (szName.rfind("pipe:", 0) == 0) {
    auto pAgent = std::make_unique<CPipeAgent>(Options.nExpertBudgetMs);
    if (!pAgent->Start(szName.substr(5), szError)) return nullptr;
    return pAgent;
  }
  szError = "unknown agent \"" + szName + "\" (rules, random, expert, quick or pipe:COMMAND)";
  return nullptr;
}
