/*
 * Answers the logon server's client messages: logon and registration, the bank collect, player
 * cards, head pictures and the two daily activities. A handler parses its record and, where the
 * action needs a logged-on user, checks that first; then Offload passes a job to the workers,
 * where the store is used, and posts the Answer back to the server's loop to be sent. A completed
 * logon leaves the user's address in m_LogonAddress, so head changes, wheel draws and hand takes
 * are refused until that logon has been answered. The bank checks the password itself instead.
 * Code that runs in a job should leave the connection, m_nInFlight and m_LogonAddress alone, as
 * those are used on the loop.
 */
#include "server/logon/LogonService.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

#include "common/WireRecord.h"
#include "server/net/ServerLog.h"

namespace logon {
namespace {

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }
// The day number turns over at midnight UTC, not local time: second 86399 is still day 0 and
// second 86400 is day 1. Stored activity states are compared with this number to decide whether
// their counts still hold.
std::int64_t Today() { return Now() / 86400; }

constexpr const char* kWheelActivity = "wheel";
constexpr const char* kHandActivity = "hand";

// A user without a stored state gives an empty text, so the lucky hand code can pass the result
// straight to DecodeHand without a separate test.
std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

// The two digests are worked out once here, so that requests are compared with digests and not
// with the configured passwords. They read m_Settings, not the moved-from parameter, which means
// m_Settings has to be declared before them in the class: members are initialised in declaration
// order.
LogonService::LogonService(srvnet::Server& server, int listener, LogonSettings settings)
    : m_Server(server),
      m_Settings(std::move(settings)),
      m_strGuestDigest(DigestOf(m_Settings.guestPassword)),
      m_strBankDigest(DigestOf(m_Settings.bankPassword)) {
  using srvnet::RecordSize;
  // Both record sizes are accepted for logon and for registration alike; ParseLogon tells them
  // apart and sets withDevice.
  const RecordSize logonSizes =
      RecordSize::OneOf({sizeof(tagLogonRequest), sizeof(tagTVLogonAccount)});
  server.Handle(
      MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, logonSizes,
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
        OnLogon(c, d, n, false);
      },
      listener);
  server.Handle(
      MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, logonSizes,
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
        OnLogon(c, d, n, true);
      },
      listener);
  server.Handle(
      MDM_GP_BANK, SUB_GP_BANK_TAKE, RecordSize::Exactly(sizeof(tagBankRequest)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnBank(c, d, n); },
      listener);
  server.Handle(
      MDM_GP_ID_CARD, SUB_GP_ID_CARD, RecordSize::Exactly(sizeof(CMD_GP_IdCardQuery)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnCard(c, d, n); },
      listener);
  server.Handle(
      MDM_GP_ID_CARD, SUB_GP_CHANGE_HEAD, RecordSize::Exactly(sizeof(CMD_GP_ChangeHead)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
        OnChangeHead(c, d, n);
      },
      listener);
  server.Handle(
      MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, RecordSize::Exactly(sizeof(tagLuckUserRequest)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnWheelInfo(c, d, n); },
      listener);
  server.Handle(
      MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, RecordSize::Exactly(sizeof(tagLuckUserRequest)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnWheelDraw(c, d, n); },
      listener);
  server.Handle(
      MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, RecordSize::Exactly(sizeof(tagLuckUserRequest)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnHandInfo(c, d, n); },
      listener);
  // The box number is checked before OnHandTake because that method gives 0 a meaning of its own,
  // the lost prizes. With 1 to 5 let through here, this message cannot ask for them.
  server.Handle(
      MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, RecordSize::Exactly(sizeof(tagLuckHandTake)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
        const std::optional<tagLuckHandTake> take = ParseHandTake(d, n);
        if (!take) {
          srvnet::Log("%s: lucky hand box out of range", c.Peer().c_str());
          c.Close("bad record");
          return;
        }
        OnHandTake(c, take->dwUserID, take->nBoxIndex);
      },
      listener);
  // Lost prizes share the take path: box 0 stands for the sum left over from earlier days.
  server.Handle(
      MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_LOST, RecordSize::Exactly(sizeof(tagLuckUserRequest)),
      [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
        if (const std::optional<std::uint32_t> userId = ParseUserRequest(d, n)) {
          OnHandTake(c, *userId, 0);
        } else {
          c.Close("bad record");
        }
      },
      listener);
}

// Queued jobs and the completions they post hold a bare `this`, so the workers are stopped before
// the members go, and the loop must not run a completion once the service is gone.
LogonService::~LogonService() { Stop(); }

// The constructor only registers the handlers; the workers that carry out their jobs start here.
// `error` is handed through to receive the reason for a failure.
bool LogonService::Start(std::string& error) {
  return m_Workers.Start(m_Settings.storeUrl, m_Settings.workers, error);
}

void LogonService::Stop() { m_Workers.Stop(); }

// Runs `work` on a worker with a store and brings its Answer back to the loop. The steps are: hold
// the connection, queue the job, post the answer, then either close or send the frames and resume.
// Whatever `work` captures must be its own copy, since the handler has returned by the time it
// runs.
void LogonService::Offload(srvnet::Connection& connection,
                           std::function<Answer(store::IStore&, const std::string&)> work) {
  // Paired with Resume() in the completion. A path that neither closes the connection nor resumes
  // it would leave it held.
  connection.Hold();
  ++m_nInFlight;
  // A weak pointer lets the connection go away while the job waits. The peer and address are
  // copied now because the job must not touch the connection from a worker thread, and the address
  // is still needed if the client has left.
  std::weak_ptr<srvnet::Connection> weak = connection.shared_from_this();
  const std::string peer = connection.Peer();
  const std::string address = connection.Address();
  m_Workers.Queue([this, weak, peer, address, work = std::move(work)](store::IStore& store) {
    Answer answer = work(store, peer);
    // Back on the loop, whether or not the connection is still there: the count of work in
    // flight is the loop's.
    asio::post(m_Server.Loop(), [this, weak, address, answer = std::move(answer)] {
      // This comes before the connection is looked at, so the count also falls when the client has
      // gone.
      --m_nInFlight;
      // User 0 marks an answer that is not a completed logon. There is one address per user, so a
      // later logon from elsewhere replaces it and the earlier address loses its right to draw or
      // take. It is set before the frames go out, so the client's next request already finds it.
      if (answer.loggedOnUser != 0) m_LogonAddress[answer.loggedOnUser] = address;
      auto connection = weak.lock();
      if (!connection || !connection->IsOpen()) return;
      if (answer.close) {
        connection->Close("request failed");
        return;
      }
      // An answer without frames sends nothing and just resumes the connection, which is what a
      // head change uses.
      for (const OutFrame& frame : answer.frames) {
        connection->Send(frame.main, frame.sub, frame.payload.data(), frame.payload.size());
      }
      connection->Resume();
    });
  });
}

// ---- Logon and registration -----------------------------------------------------------------

void LogonService::OnLogon(srvnet::Connection& connection, const std::uint8_t* data,
                           std::size_t size, bool registering) {
  std::optional<LogonRequest> request = ParseLogon(data, size);
  if (!request) {
    connection.Close("bad record");
    return;
  }
  // The job gets a copy of the parsed request; the raw `data` pointer is not carried over to the
  // worker.
  Offload(connection,
          [this, request = *request, registering](store::IStore& store, const std::string& peer) {
            return Logon(store, request, registering, peer);
          });
}

// Decides a logon or registration on a worker thread. An unknown name is created when registering;
// a known name goes through the password check in either case, and `registering` then only changes
// which error is sent. Success ends in LoggedOn.
LogonService::Answer LogonService::Logon(store::IStore& store, const LogonRequest& request,
                                         bool registering, const std::string& peer) {
  const char* what = registering ? "register" : "logon";
  const char* name = request.accounts.c_str();
  // The last 0 in the Answer keeps a refused logon from recording an address.
  auto refuse = [&](std::int32_t code, const char* text, const char* why) {
    srvnet::Log("%s %s %s: refused (%s)", what, peer.c_str(), name, why);
    return Answer{{LogonError(code, text)}, false, 0};
  };
  if (request.accounts.empty()) return refuse(kErrorBadRequest, "帐号无效", "no account name");

  std::optional<store::Account> account = store.findAccount(request.accounts);
  if (!account && registering) {
    // A device account (the record with the device item) has the deployment's guest password.
    if (request.withDevice && !SameSecret(request.digest, m_strGuestDigest)) {
      return refuse(kErrorGuestPassword, "注册失败", "not the guest password");
    }
    // What is hashed for the store is the client's digest text, not the password itself, so later
    // checks must also be given the digest. An empty hash means hashing failed and must not be
    // stored.
    const std::string hash = store::HashPasswordDigest(request.digest);
    if (hash.empty()) return refuse(kErrorBusy, "服务器忙，请稍后再试", "cannot hash");
    store::Account fresh;
    fresh.accounts = request.accounts;
    fresh.nickname = FromWire(request.accounts);
    fresh.faceId = 1;
    fresh.gold = m_Settings.startingGold;
    fresh.bankGold = m_Settings.startingBankGold;
    // The user id logged and passed on below is read from `fresh` after this call, so
    // createAccount has to fill it in.
    const store::Outcome outcome = store.createAccount(fresh, hash);
    if (outcome == store::Outcome::Ok) {
      srvnet::Log("register %s %s: new user %u", peer.c_str(), name, fresh.userId);
      return LoggedOn(store, fresh, request, peer);
    }
    // Only a conflict goes on. The account found again below then takes the ordinary password
    // check: two registrations of one name with the same digest both log on, while one with
    // another digest is told the name is taken.
    if (outcome != store::Outcome::Conflict) {
      return refuse(kErrorBusy, "服务器忙，请稍后再试", "store failed");
    }
    account = store.findAccount(request.accounts);  // registered meanwhile by someone else
  }
  if (!account) return refuse(kErrorNoAccount, "帐号不存在", "no such account");

  const std::optional<std::string> hash = store.passwordHash(account->userId);
  if (!hash) return refuse(kErrorBusy, "服务器忙，请稍后再试", "store failed");
  // Logon and Bank both call this from worker jobs, with the hash just read from the store.
  if (!m_VerifiedDigests.Verify(account->userId, *hash, request.digest)) {
    // A registration of a name that is taken, with another password.
    if (registering) return refuse(kErrorAccountTaken, "帐号已被注册", "account taken");
    return refuse(kErrorPassword, "密码错误", "wrong password");
  }
  // Registering an account that exists with its own password logs on: the reply to an
  // earlier registration may have been lost.
  return LoggedOn(store, *account, request, peer);
}

// Builds the reply once the password has been accepted. With the TV notice switched on, a device
// logon takes two rounds: the first gets only the notice, the second, without the device item,
// gets the user data and server list.
LogonService::Answer LogonService::LoggedOn(store::IStore& store, const store::Account& account,
                                            const LogonRequest& request, const std::string& peer) {
  if (m_Settings.tvLogonNotice && request.withDevice) {
    // The notice hands the account back; the client logs on with the 65-byte record, which
    // is answered in full.
    tagTVLogonNotify notice{};
    notice.dwRegister = 0;
    // At most one byte less than the field is copied, and the record starts zeroed, so a longer
    // text is cut and still ends with a zero.
    std::memcpy(notice.szAccounts, request.accounts.data(),
                std::min(request.accounts.size(), sizeof notice.szAccounts - 1));
    std::memcpy(notice.szPassword, request.digest.data(),
                std::min(request.digest.size(), sizeof notice.szPassword - 1));
    srvnet::Log("logon %s %s: user %u, TV logon notice", peer.c_str(), request.accounts.c_str(),
                account.userId);
    // User 0 here means the address is not recorded yet; that waits for the second logon, which
    // returns the real user id.
    return Answer{{RecordFrame(MDM_GP_TV_LOGON, SUB_GP_TV_LOGON_NOTIFY, notice)}, false, 0};
  }
  const std::vector<store::Room> rooms = store.listRooms(Now(), m_Settings.roomMaxAge);
  srvnet::Log("logon %s %s: user %u, %zu rooms", peer.c_str(), request.accounts.c_str(),
              account.userId, rooms.size());
  return Answer{LogonReply(account, rooms), false, account.userId};
}

// ---- Bank ---------------------------------------------------------------------------------

void LogonService::OnBank(srvnet::Connection& connection, const std::uint8_t* data,
                          std::size_t size) {
  std::optional<BankRequest> request = ParseBank(data, size);
  if (!request) {
    connection.Close("bad record");
    return;
  }
  Offload(connection, [this, request = *request](store::IStore& store, const std::string& peer) {
    return Bank(store, request, peer);
  });
}

// Moves coins from the bank to the purse. The checks run in a fixed order: account, password, bank
// password, amount. The first failure decides the code sent.
LogonService::Answer LogonService::Bank(store::IStore& store, const BankRequest& request,
                                        const std::string& peer) {
  tagBankResult result{};
  // Sends `result` as it stands at the call, so balances have to be put in before. Refusals made
  // ahead of the password check therefore carry zeros.
  auto answer = [&](std::int32_t code, const char* why) {
    result.lResultCode = code;
    srvnet::Log("bank %s %s: %d %s, bank %d, purse %d", peer.c_str(), request.accounts.c_str(),
                request.amount, why, result.lBankGold, result.lGold);
    return Answer{{RecordFrame(MDM_GP_BANK, SUB_GP_BANK_RESULT, result)}, false, 0};
  };
  const std::optional<store::Account> account = store.findAccount(request.accounts);
  if (!account) return answer(kBankNoAccount, "refused (no such account)");
  const std::optional<std::string> hash = store.passwordHash(account->userId);
  // Without a hash the password can be neither accepted nor refused, so the connection is closed
  // instead of sending a result code.
  if (!hash) return Answer{{}, true, 0};
  if (!m_VerifiedDigests.Verify(account->userId, *hash, request.digest)) {
    return answer(kBankBadPassword, "refused (wrong password)");
  }
  // Only now may the reply show the account's balances.
  result.lBankGold = Clamp32(account->bankGold);
  result.lGold = Clamp32(account->gold);
  if (!SameSecret(request.bankDigest, m_strBankDigest)) {
    return answer(kBankBadBankPassword, "refused (wrong bank password)");
  }
  // The collect moves coins from the bank to the purse only: a negative amount would move
  // them the other way.
  if (request.amount <= 0 || request.amount > account->bankGold) {
    return answer(kBankNotEnough, "refused (amount)");
  }
  store::Account after;
  // Both sides move in one call, so coins cannot leave the bank without reaching the purse.
  // Collecting 200 from a bank of 500 passes +200 for the purse and -200 for the bank, leaving 300
  // there.
  const store::Outcome outcome = store.adjustBalances(account->userId, request.amount,
                                                      -std::int64_t{request.amount}, 0, after);
  // The balance was read before this call and may have shrunk since, for example through a second
  // collect. The reply then still shows the balances read earlier.
  if (outcome == store::Outcome::Insufficient) return answer(kBankNotEnough, "refused (amount)");
  if (outcome != store::Outcome::Ok) {
    srvnet::Log("bank %s %s: store failed", peer.c_str(), request.accounts.c_str());
    return Answer{{}, true, 0};
  }
  result.lBankGold = Clamp32(after.bankGold);
  result.lGold = Clamp32(after.gold);
  return answer(kBankOk, "collected");
}

// ---- Player card and head picture -----------------------------------------------------------

void LogonService::OnCard(srvnet::Connection& connection, const std::uint8_t* data,
                          std::size_t size) {
  std::optional<CMD_GP_IdCardQuery> query = ParseCardQuery(data, size);
  if (!query) {
    connection.Close("bad record");
    return;
  }
  const std::uint32_t userId = query->dwUserID;
  Offload(connection, [userId](store::IStore& store, const std::string& peer) {
    // The -1 counts set an unknown player apart from one who has played no games, whose counts are
    // 0 and 0.
    CMD_GP_IdCardResult result{-1, -1, 0};  // an unknown player: nothing to show
    if (std::optional<store::Account> account = store.findAccountById(userId)) {
      result.lWinCount = Clamp32(account->wins);
      result.lLoseCount = Clamp32(account->losses);
      // The score on the card is the purse alone; the bank balance is not part of it.
      result.lScore = Clamp32(account->gold);
    }
    srvnet::Log("card %s user %u: won %d, lost %d", peer.c_str(), userId, result.lWinCount,
                result.lLoseCount);
    return Answer{{RecordFrame(MDM_GP_ID_CARD, SUB_GP_ID_CARD, result)}, false, 0};
  });
}

void LogonService::OnChangeHead(srvnet::Connection& connection, const std::uint8_t* data,
                                std::size_t size) {
  std::optional<CMD_GP_ChangeHead> change = ParseChangeHead(data, size);
  if (!change) {
    srvnet::Log("%s: head picture out of range", connection.Peer().c_str());
    connection.Close("bad record");
    return;
  }
  const std::uint32_t userId = change->dwUserID;
  // The cast to 16 bits loses nothing, because ParseChangeHead lets through only 1 to 5.
  const std::uint16_t head = static_cast<std::uint16_t>(change->dwHeadIndex);
  // Asked here and not inside the job, because m_LogonAddress belongs to the loop.
  if (!LoggedOnFrom(userId, connection)) {
    srvnet::Log("head %s user %u: refused (not logged on from this address)",
                connection.Peer().c_str(), userId);
    return;  // no reply is awaited
  }
  Offload(connection, [userId, head](store::IStore& store, const std::string& peer) {
    const store::Outcome outcome = store.setFace(userId, head);
    srvnet::Log("head %s user %u: %u%s", peer.c_str(), userId, head,
                outcome == store::Outcome::Ok ? "" : " (store failed)");
    return Answer{};
  });
}

// True when the user's latest completed logon came from this connection's address. The match is by
// address, not by connection, so a second connection from the same address passes. The map lives
// in memory, so after a restart users have to log on again before they can draw or take.
bool LogonService::LoggedOnFrom(std::uint32_t userId, const srvnet::Connection& connection) const {
  auto logon = m_LogonAddress.find(userId);
  return logon != m_LogonAddress.end() && logon->second == connection.Address();
}

// ---- Lucky wheel ----------------------------------------------------------------------------

void LogonService::OnWheelInfo(srvnet::Connection& connection, const std::uint8_t* data,
                               std::size_t size) {
  const std::optional<std::uint32_t> user = ParseUserRequest(data, size);
  if (!user) {
    connection.Close("bad record");
    return;
  }
  const std::uint32_t userId = *user;
  Offload(connection, [this, userId](store::IStore& store, const std::string& peer) {
    tagLuckTurnInfo info{};
    info.lResultCode = kWheelRefused;  // an unknown user: the wheel stays closed
    if (store.findAccountById(userId)) {
      // Stays empty when nothing is stored or the bytes cannot be decoded; WheelForDay then gives
      // the day's fresh counts.
      std::optional<WheelState> stored;
      if (auto bytes = store.activityState(userId, kWheelActivity)) {
        stored = DecodeWheel(std::string(bytes->begin(), bytes->end()));
      }
      // The state is worked out for display and not written back. Only a draw stores it, so asking
      // for the wheel any number of times changes nothing.
      const WheelState state =
          WheelForDay(stored, Today(), m_Settings.wheelFreeDraws, m_Settings.wheelPaidDraws);
      info = WheelInfo(state);
    }
    srvnet::Log("wheel %s user %u: %d free, %d paid", peer.c_str(), userId, info.nFreeCount,
                info.nPayCount);
    return Answer{{RecordFrame(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, info)}, false, 0};
  });
}

void LogonService::OnWheelDraw(srvnet::Connection& connection, const std::uint8_t* data,
                               std::size_t size) {
  const std::optional<std::uint32_t> user = ParseUserRequest(data, size);
  if (!user) {
    connection.Close("bad record");
    return;
  }
  const std::uint32_t userId = *user;
  if (!LoggedOnFrom(userId, connection)) {
    srvnet::Log("wheel %s user %u: draw refused (not logged on from this address)",
                connection.Peer().c_str(), userId);
    // Sent straight from the loop, since no job is needed and the connection was not held. Unlike
    // a refused hand take, this leaves the connection open.
    tagLuckTurnResult refused{};
    refused.lResultCode = kWheelRefused;
    connection.SendRecord(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, refused);
    return;
  }
  Offload(connection, [this, userId](store::IStore& store, const std::string& peer) {
    return WheelDraw(store, userId, peer);
  });
}

// Carries out one draw on a worker. The `draw` callback picks the prize and describes the change,
// changeActivity applies it, and the outcome selects the reply. The callback passes its findings
// out through `refusal`, `why`, `paid`, `prize` and `result`.
LogonService::Answer LogonService::WheelDraw(store::IStore& store, std::uint32_t userId,
                                             const std::string& peer) {
  tagLuckTurnResult result{};
  auto refuse = [&](std::int32_t code, const char* why) {
    result.lResultCode = code;
    srvnet::Log("wheel %s user %u: draw refused (%s)", peer.c_str(), userId, why);
    return Answer{{RecordFrame(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, result)}, false, 0};
  };
  // The day's draws and the payment are decided and written in one store transaction that
  // holds the account: two draws at once (two connections, two logon servers) take turns.
  std::int32_t refusal = 0;
  const char* why = "";
  bool paid = false;
  const tagLuckTurnPrizeItem* prize = nullptr;
  auto draw = [&](const store::Account& account,
                  const std::optional<std::vector<std::uint8_t>>& bytes) {
    store::ActivityChange change;
    std::optional<WheelState> stored;
    if (bytes) stored = DecodeWheel(std::string(bytes->begin(), bytes->end()));
    WheelState after =
        WheelForDay(stored, Today(), m_Settings.wheelFreeDraws, m_Settings.wheelPaidDraws);
    // Set on each run of the callback, so that a value from an earlier run cannot carry over.
    paid = false;
    // Free draws go first. With 1 free and 2 paid left, the first draw costs nothing, the next two
    // cost kWheelDrawCost coupons each, and a fourth is refused.
    if (after.freeLeft > 0) {
      --after.freeLeft;
    } else if (after.paidLeft > 0) {
      if (account.coupons < kWheelDrawCost) {
        refusal = kLuckTurnNoCoupons;
        why = "too few coupons";
        // The reason must be in `refusal` and `why` before this returns, because the Conflict case
        // below reads them. No new state is set, so the draw is not counted.
        change.outcome = store::Outcome::Conflict;
        return change;
      }
      --after.paidLeft;
      paid = true;
    } else {
      refusal = kLuckTurnNoDraws;
      why = "no draws left";
      change.outcome = store::Outcome::Conflict;
      return change;
    }
    // One generator for each thread, seeded at its first draw, so workers need no lock around it.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uint32_t values[kLuckTurnSlotCount + 1];
    for (std::uint32_t& v : values) v = static_cast<std::uint32_t>(random());
    result = WheelDeal(values);
    // nWinSlot is an index into the dealt slots, and the slot holds a prize number counted from 1.
    // Prize 29 is therefore entry 28 of the table.
    prize = &WheelPrizes()[result.nSlotPrize[result.nWinSlot] - 1];
    // The reduced count and the payment travel in the same change, so a prize is not paid without
    // its draw being used up.
    const std::string encoded = EncodeWheel(after);
    change.state.emplace(encoded.begin(), encoded.end());
    // Coins go to the bank and coupons to the coupon balance, with the cost taken off in the same
    // sum. A paid draw that wins v coupons changes them by v minus the cost; a paid draw that wins
    // coins still loses the cost; a free draw that wins coins leaves the coupons alone.
    change.bankDelta = prize->nPrizeKind == 2 ? prize->lPrizeValue : 0;
    change.couponDelta =
        (prize->nPrizeKind == 3 ? prize->lPrizeValue : 0) - (paid ? kWheelDrawCost : 0);
    return change;
  };
  store::Account credited;
  switch (store.changeActivity(userId, kWheelActivity, draw, credited)) {
    case store::Outcome::Ok:
      break;
    case store::Outcome::NotFound:
      return refuse(kWheelRefused, "no such account");
    case store::Outcome::Conflict:
      return refuse(refusal, why);
    case store::Outcome::Insufficient:
      return refuse(kLuckTurnNoCoupons, "too few coupons");
    default:
      srvnet::Log("wheel %s user %u: store failed", peer.c_str(), userId);
      return Answer{{}, true, 0};
  }
  // Set only after the store has accepted the change, so the client sees a win only when it has
  // been paid.
  result.lResultCode = 0;
  srvnet::Log("wheel %s user %u: %s draw, prize %d (kind %d, %d)", peer.c_str(), userId,
              paid ? "paid" : "free", result.nSlotPrize[result.nWinSlot], prize->nPrizeKind,
              prize->lPrizeValue);
  return Answer{{RecordFrame(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, result)}, false, 0};
}

// ---- Lucky hand -----------------------------------------------------------------------------

void LogonService::OnHandInfo(srvnet::Connection& connection, const std::uint8_t* data,
                              std::size_t size) {
  const std::optional<std::uint32_t> user = ParseUserRequest(data, size);
  if (!user) {
    connection.Close("bad record");
    return;
  }
  const std::uint32_t userId = *user;
  Offload(connection, [userId](store::IStore& store, const std::string& peer) {
    tagLuckHandInfo info{};  // an unknown user: nothing ready, nothing lost
    // The day's starting point is kept, so that later games count towards it.
    auto open = [&](const store::Account& account,
                    const std::optional<std::vector<std::uint8_t>>& bytes) {
      store::ActivityChange change;
      const std::optional<HandState> stored = DecodeHand(Text(bytes));
      const HandState state = HandForDay(stored, Today(), account);
      // Written only at the first look of a day. Later looks find a state of the same day and
      // leave it, which keeps playedBefore fixed while the account's games go up.
      if (!stored || stored->day != state.day) {
        const std::string encoded = EncodeHand(state);
        change.state.emplace(encoded.begin(), encoded.end());
      }
      info = HandInfo(state, account);
      return change;
    };
    store::Account account;
    // The callback may already have filled `info` when the store fails, so it is cleared to keep
    // the reply from showing a state that was not kept.
    if (store.changeActivity(userId, kHandActivity, open, account) != store::Outcome::Ok)
      info = tagLuckHandInfo{};
    srvnet::Log("hand %s user %u: duties %u/%u, lost %d", peer.c_str(), userId, info.wDutyCount[0],
                info.wDutyCount[1], info.lLostGold);
    return Answer{{RecordFrame(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, info)}, false, 0};
  });
}

// Common entry for both hand takes: `box` is 1 to 5 for a box, or 0 for the lost prizes. The
// connection is closed on refusal because a prize record sent in reply would count as a take.
void LogonService::OnHandTake(srvnet::Connection& connection, std::uint32_t userId, int box) {
  if (!LoggedOnFrom(userId, connection)) {
    srvnet::Log("hand %s user %u: take refused (not logged on from this address)",
                connection.Peer().c_str(), userId);
    connection.Close("refused");
    return;
  }
  Offload(connection, [this, userId, box](store::IStore& store, const std::string& peer) {
    return HandTake(store, userId, box, peer);
  });
}

// Pays one box or the lost prizes on a worker. The `take` callback checks and marks under the
// store's hold on the account and leaves the sum in `gold` for the reply.
LogonService::Answer LogonService::HandTake(store::IStore& store, std::uint32_t userId, int box,
                                            const std::string& peer) {
  // A take the client should not have asked for gets no prize record: the client would
  // mark the box taken.
  auto refuse = [&](const char* why) {
    srvnet::Log("hand %s user %u: take %d refused (%s)", peer.c_str(), userId, box, why);
    return Answer{{}, true, 0};
  };
  // The box is marked taken and paid in one store transaction that holds the account: two
  // takes at once (two connections, two logon servers) take turns and only one pays.
  std::int64_t gold = 0;
  auto take = [&](const store::Account& account,
                  const std::optional<std::vector<std::uint8_t>>& bytes) {
    store::ActivityChange change;
    const HandState before = HandForDay(DecodeHand(Text(bytes)), Today(), account);
    HandState after = before;
    if (box == 0) {
      // The whole sum is paid at once and cleared. With 300 lost, the first request pays 300 and a
      // second pays 0, which is still answered with a prize record.
      gold = before.lostGold;
      after.lostGold = 0;
    } else {
      // Games played today are the account's total less the total at the start of the day. If the
      // day began at 100 games and the account now has 104, 4 were played: boxes 1 and 2 (2 and 4
      // games) are open and box 3 (6 games) is not. A box already taken is not ready either, so a
      // repeated take stops here.
      if (HandBoxState(before, box, GamesOf(account) - before.playedBefore) != kLuckBoxReady) {
        change.outcome = store::Outcome::Conflict;
        return change;
      }
      gold = HandBoxGold(box);
      after.taken[box - 1] = 1;
    }
    const std::string encoded = EncodeHand(after);
    change.state.emplace(encoded.begin(), encoded.end());
    // The full 64-bit sum goes to the bank, in the same change that marks the box.
    change.bankDelta = gold;
    return change;
  };
  store::Account credited;
  switch (store.changeActivity(userId, kHandActivity, take, credited)) {
    case store::Outcome::Ok:
      break;
    case store::Outcome::NotFound:
      return refuse("no such account");
    case store::Outcome::Conflict:
      return refuse("box not ready");
    default:
      return refuse("store failed");
  }
  tagLuckHandPrize prize{};
  prize.nBoxIndex = box;
  // Only the figure shown is clamped: 3000000000 coins would be credited in full but reported as
  // 2147483647.
  prize.lGoldValue = Clamp32(gold);
  // The temporary "box" text lives until the Log call ends, so its c_str() may be passed directly
  // but not kept.
  srvnet::Log("hand %s user %u: %s, %lld coins", peer.c_str(), userId,
              box == 0 ? "lost prizes" : ("box " + std::to_string(box)).c_str(),
              static_cast<long long>(gold));
  // The record has the same layout for both takes; the sub command tells the client which one was
  // paid.
  return Answer{{RecordFrame(MDM_GP_LUCK_HAND,
                             box == 0 ? SUB_GP_LUCK_HAND_LOST : SUB_GP_LUCK_HAND_TAKE, prize)},
                false,
                0};
}

}  // namespace logon
