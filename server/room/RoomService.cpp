/*
 * Runs one game room on one listener of the server: logon, seats, robots, games, settlement and
 * leaving. Requests arrive on the loop's thread, which works on m_Users, m_Tables and m_Audience;
 * store work is queued to m_Worker, and its result is posted back to the loop before it touches
 * them. A user goes from logon to a chair and, once every chair is ready, into a game, whose end
 * is settled, stored and then announced. A sweep finds closed connections and turns them into a
 * kept chair or a departure.
 */
#include "server/room/RoomService.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "proto/CMD_Room.h"
#include "proto/IPCMessages.h"
#include "server/net/ServerLog.h"
#include "server/net/TextCodec.h"
#include "server/store/VerifiedDigests.h"

namespace room {
namespace {

constexpr double kSweepSeconds = 0.2;     // how soon a closed connection's user leaves
constexpr std::size_t kUserTextMax = 31;  // the client's 32-byte text fields, with the zero
// The purse a new robot shows; the settlement does not cap a robot's loss by it.
constexpr std::int64_t kRobotGold = 100000;
// Between two looks of automatic play at its chair: the client's own automatic play takes
// its turn within the first second of the clock.
constexpr float kAutoPlaySeconds = 1.0f;

const char* OutcomeName(store::Outcome outcome) {
  switch (outcome) {
    case store::Outcome::Ok:
      return "ok";
    case store::Outcome::NotFound:
      return "an account not found";
    case store::Outcome::Conflict:
      return "a conflict";
    case store::Outcome::Insufficient:
      return "a loss beyond a purse";
    case store::Outcome::Failed:
      return "the store failed";
  }
  return "?";
}

// Real seconds as clock ticks, fractions kept: 0.2 becomes 200 milliseconds. The table speed has
// no part in it, unlike the times given to m_Clock.
std::chrono::steady_clock::duration Wall(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// A user text for a 32-byte field: whole characters only, at most 31 bytes once converted.
std::string FieldText(std::string utf8) {
  // The limit counts converted bytes, not UTF-8 ones. Sixteen common Chinese characters take 48
  // bytes in UTF-8 and 32 in GB18030, one over the limit, so the last is cut and fifteen (30
  // bytes) remain.
  std::string gb = srvnet::Utf8ToGb(utf8);
  while (gb.size() > kUserTextMax && !utf8.empty()) {
    do {
      utf8.pop_back();
    } while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80);
    if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) >= 0xC0) utf8.pop_back();
    gb = srvnet::Utf8ToGb(utf8);
  }
  return gb.size() > kUserTextMax ? std::string() : gb;
}

// The record's bytes as they lie in memory, padding included, so T must be trivially copyable and
// laid out as the client reads it.
template <typename T>
std::string Raw(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// One text field of a user record: a head with size and kind, the text, then a zero. The size
// counts the zero, so a text of 5 bytes is announced as 6.
std::string Described(const std::string& text, std::uint16_t kind) {
  tagDataDescribe head{static_cast<std::uint16_t>(text.size() + 1), kind};
  return Raw(head) + text + '\0';
}

// Purses and counts are 64-bit here and 32-bit in the client's records: 3,000,000,000 is sent as
// 2,147,483,647 instead of wrapping to a negative number.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string LogonErrorRecord(std::int32_t code, const std::string& utf8Text) {
  CMD_GR_LogonError e{};
  e.lErrorCode = code;
  return Raw(e) + srvnet::Utf8ToGb(utf8Text) + '\0';
}

}  // namespace

// Applies the room's rules to a fresh table. Each call of the seed source draws a new value from
// std::random_device.
void ConfigureTable(CTableFrameSink& sink, std::uint16_t wRoomKind) {
  sink.SetFairDeal(true);
  sink.SetSeedSource([] {
    std::random_device source;
    return static_cast<long>(source());
  });
  sink.SetRoomKind(wRoomKind);
}

// Builds the picture of the table that a client needs at one chair. The status picks one of three
// record types and is handed back in cbStatus, since the caller must tell the client which type
// follows. The records start zeroed, so whatever is not filled in goes out as 0.
std::string SceneRecord(const CTableFrameSink& sink, std::uint16_t wChair, std::uint16_t wRoomKind,
                        BYTE& cbStatus) {
  // A chair out of range gets the free scene: the other two would index the card rows with it.
  cbStatus = wChair < kChairCount ? sink.GetGameStatus() : GAME_STATUS_FREE;
  if (cbStatus == GAME_STATUS_BID) {
    CMD_S_SceneBid scene{};
    scene.cbTopBid = sink.GetTopBid();
    scene.lBaseScore = sink.GetBaseScore();
    scene.wCurrentUser = sink.GetCurrentUser();
    // Just this chair's row is filled; the other hands stay zero, so the client cannot learn them
    // from the scene.
    std::memcpy(scene.cbCardData[wChair], sink.GetHandCards(wChair), sink.GetHandCount(wChair));
    for (WORD c = 0; c < kChairCount; ++c) scene.cbAutoPlay[c] = sink.GetAutoPlay(c);
    scene.wRoomKind = wRoomKind;
    // The bottom cards stay hidden until the landlord takes them.
    return Raw(scene);
  }
  if (cbStatus == GAME_STATUS_PLAY) {
    CMD_S_ScenePlay scene{};
    scene.wLandlord = sink.GetLandlord();
    scene.wMultiple = sink.GetMultiple();
    scene.lBaseScore = sink.GetBaseScore();
    scene.cbTopBid = sink.GetTopBid();
    scene.cbStandingCount = sink.GetStandingCount();
    // Without standing cards no chair owns them, so the field says INVALID_CHAIR rather than
    // naming one.
    scene.wStandingUser = scene.cbStandingCount > 0 ? sink.GetStandingUser() : INVALID_CHAIR;
    scene.wCurrentUser = sink.GetCurrentUser();
    // Until the landlord has taken the bottom cards they stay zero here, as in the bid scene.
    if (sink.IsBottomTaken()) std::memcpy(scene.cbBottomCard, sink.GetBottomCards(), BACK_COUNT);
    std::memcpy(scene.cbHandCards[wChair], sink.GetHandCards(wChair), sink.GetHandCount(wChair));
    std::memcpy(scene.cbStandingCards, sink.GetStandingCards(), scene.cbStandingCount);
    for (WORD c = 0; c < kChairCount; ++c) {
      // Hand counts and played cards are known to the whole table, unlike the hands, so every
      // chair's are sent.
      scene.cbHandCount[c] = sink.GetHandCount(c);
      scene.cbAutoPlay[c] = sink.GetAutoPlay(c);
      scene.cbPlayedCount[c] = sink.GetPlayedCount(c);
      std::memcpy(scene.cbPlayedCards[c], sink.GetPlayedCards(c), scene.cbPlayedCount[c]);
    }
    scene.wRoomKind = wRoomKind;
    return Raw(scene);
  }
  CMD_S_SceneFree scene{};
  scene.lBaseScore = sink.GetBaseScore();
  scene.wRoomKind = wRoomKind;
  return Raw(scene);
}

// Caps each loss at the loser's purse and shares what was really paid among the winners in
// proportion to their scores, so with a winner the results add up to 0. A negative purse means no
// cap. With scores -200, 100, 100 and a loser's purse of 51, 51 is paid, each winner gets 100 * 51
// / 200 = 25, and the first winner takes the 1 left over: -51, 26, 25.
std::array<std::int64_t, kChairCount> SettleScores(
    const std::array<std::int64_t, kChairCount>& scores,
    const std::array<std::int64_t, kChairCount>& purses) {
  std::array<std::int64_t, kChairCount> out{};
  std::int64_t paid = 0, won = 0;
  for (std::size_t c = 0; c < kChairCount; ++c) {
    if (scores[c] < 0) {
      const std::int64_t loss = purses[c] < 0 ? -scores[c] : std::min(-scores[c], purses[c]);
      out[c] = -loss;
      paid += loss;
    } else {
      won += scores[c];
    }
  }
  // No winner, as after a dismissed game: there is nothing to share, and the division below needs
  // won above 0.
  if (won == 0) return out;
  std::int64_t given = 0;
  std::size_t first = kChairCount;
  for (std::size_t c = 0; c < kChairCount; ++c) {
    if (scores[c] <= 0) continue;
    if (first == kChairCount) first = c;
    out[c] = scores[c] * paid / won;
    given += out[c];
  }
  if (first < kChairCount) out[first] += paid - given;  // what rounding left over
  return out;
}

// The table's side of one chair: what the table sends to the chair goes to the seat's
// connection or its robot.
class RoomService::SeatLink final : public ITableSeat {
 public:
  // Keeps references to the room and the table, so it must not outlive them; the table owns it in
  // links.
  SeatLink(RoomService& room, Table& table, std::uint16_t wChair)
      : m_Room(room), m_Table(table), m_wChair(wChair) {}
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    m_Room.OnTableMessage(m_Table, m_wChair, wSubCmdID, pData, wDataSize);
    return true;
  }

 private:
  RoomService& m_Room;
  Table& m_Table;
  std::uint16_t m_wChair;
};

// Sets up what needs no store: the tables with their robot timers and the handlers of this
// listener's commands. Members are built in the order the class declares them, so m_Settings must
// be declared before m_Clock and m_Tables, which read it. The handlers keep `this`, so the room
// must live as long as the server can dispatch to it.
RoomService::RoomService(srvnet::Server& server, int listener, RoomSettings settings)
    : m_Server(server),
      m_nListener(listener),
      m_Settings(std::move(settings)),
      m_Clock(server.Loop(), m_Settings.tableSpeed),
      m_Tables(m_Settings.tables),
      m_SweepTimer(server.Loop()),
      m_BeatTimer(server.Loop()) {
  for (std::uint16_t t = 0; t < m_Tables.size(); ++t) {
    // The id equals the index: timers and posted work carry the id and look the table up again
    // with m_Tables[id].
    m_Tables[t].id = t;
    m_Tables[t].robotTimer = std::make_unique<asio::steady_timer>(server.Loop());
  }
  using srvnet::RecordSize;
  // Registers for this room's listener alone, so rooms on other listeners can use the same
  // commands.
  auto on = [this](std::uint16_t main, std::uint16_t sub, RecordSize size, auto fn) {
    m_Server.Handle(main, sub, size, fn, m_nListener);
  };
  on(MDM_GR_LOGON, SUB_GR_LOGON_USERID, RecordSize::Exactly(sizeof(CMD_GR_LogonByUserID)),
     [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnLogon(c, d, n); });
  on(MDM_GR_USER, SUB_GR_USER_SIT_REQ,
     RecordSize::Between(kUserSitReqHead, sizeof(CMD_GR_UserSitReq)),
     [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
       OnSitRequest(c, d, n);
     });
  on(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ,
     RecordSize::Between(kUserSitReqHead, sizeof(CMD_GR_UserSitReq)),
     [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
       OnLookOnRequest(c, d, n);
     });
  on(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ, RecordSize::Exactly(0),
     [this](srvnet::Connection& c, const std::uint8_t*, std::size_t) { OnStandUp(c); });
  on(MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ, RecordSize::Exactly(0),
     [this](srvnet::Connection& c, const std::uint8_t*, std::size_t) { OnLeaveGame(c); });
  // The user rule is taken and has no effect in this room.
  auto ignore = [](srvnet::Connection&, const std::uint8_t*, std::size_t) {};
  on(MDM_GR_USER, SUB_GR_USER_RULE, RecordSize::Exactly(sizeof(CMD_GR_UserRule)), ignore);
  on(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, RecordSize::Exactly(sizeof(CMD_GR_UserInvite)),
     [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) { OnInvite(c, d, n); });
  on(MDM_GR_USER, SUB_GR_USER_INVITE_REP, RecordSize::Exactly(sizeof(CMD_GR_UserInviteRep)),
     [this](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
       OnInviteAnswer(c, d, n);
     });
  // Game requests of any size up to a whole frame: the table checks each one, and one it
  // refuses leaves the connection open, so a bad request costs only itself.
  const RecordSize anySize = RecordSize::Between(0, 8184);
  // A handler is not told its sub command, so each registration captures its own copy.
  for (std::uint16_t sub = 1; sub <= 15; ++sub) {
    on(MAIN_GAME, sub, anySize,
       [this, sub](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
         OnGame(c, sub, d, n);
       });
  }
  for (std::uint16_t sub :
       {SUB_FRAME_OPTION, SUB_FRAME_READY, SUB_FRAME_LOOKON, SUB_FRAME_CHAT, SUB_FRAME_CHAT_FACE}) {
    on(MAIN_FRAME, sub, anySize,
       [this, sub](srvnet::Connection& c, const std::uint8_t* d, std::size_t n) {
         OnFrame(c, sub, d, n);
       });
  }
}

// Sinks, robots and links point at each other and at m_Clock. Each table is first detached from
// its seats, then the robots go, which hold a pointer to the sink, and the sink goes last, all
// while the clock still exists.
RoomService::~RoomService() {
  for (Table& table : m_Tables) {
    if (table.sink) {
      table.sink->SetGameClient(nullptr);
      table.sink->SetGameAndroid(nullptr, nullptr);
    }
    for (auto& robot : table.robots) robot.reset();
    table.sink.reset();
  }
}

// Opens the store and lists the room in it before anything else runs, so a failure returns false
// with no worker or timer started. After the move the store belongs to the worker, and later work
// reaches it through m_Worker.Queue.
bool RoomService::Start(std::string& error) {
  std::unique_ptr<store::IStore> db = store::OpenStore(m_Settings.storeUrl, error);
  if (!db) return false;
  store::Room entry;
  entry.serverId = m_Settings.serverId;
  entry.kindId = kRoomKindID;
  entry.sortId = m_Settings.serverId;
  entry.genre = m_Settings.genre;
  entry.name = m_Settings.name;
  entry.address = m_Settings.address;
  entry.port = Port();
  entry.minEnterScore = m_Settings.minEnterScore;
  entry.maxEnterScore = m_Settings.maxEnterScore;
  entry.heartbeatAt = Now();
  if (db->upsertRoom(entry) != store::Outcome::Ok) {
    error = "the room could not be registered: " + db->lastError();
    return false;
  }
  m_Worker.Start(std::move(db));
  Sweep();
  m_BeatTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(m_Settings.heartbeatSeconds)));
  m_BeatTimer.async_wait([this](const asio::error_code& e) {
    if (!e) Beat();
  });
  return true;
}

// Takes the room off the store's list. The removal has to be queued before the worker is stopped;
// m_bStopped makes a second call do nothing.
void RoomService::Stop() {
  if (m_bStopped) return;
  m_bStopped = true;
  const std::uint16_t id = m_Settings.serverId;
  m_Worker.Queue([id](store::IStore& db) { db.removeRoom(id); });
  m_Worker.Stop();
}

// Null for an id out of range, and for a table that has not needed its sink yet (SinkOf makes it).
const CTableFrameSink* RoomService::TableSink(std::uint16_t wTableID) const {
  return wTableID < m_Tables.size() ? m_Tables[wTableID].sink.get() : nullptr;
}

// ---- Logon ---------------------------------------------------------------------------------

void RoomService::OnLogon(srvnet::Connection& connection, const std::uint8_t* data,
                          std::size_t size) {
  // Copied, since the frame's bytes need not be aligned for the record, and the worker needs the
  // values after this call has returned.
  CMD_GR_LogonByUserID request;
  std::memcpy(&request, data, std::min(size, sizeof request));
  if (m_ByConnection.count(connection.Id()) != 0) {
    connection.Close("a second room logon");
    return;
  }
  const std::uint32_t userId = request.dwUserID;
  // A password that fills the field has no zero at its end; strnlen stops at the field's edge.
  const std::string digest(request.szPassword,
                           strnlen(request.szPassword, sizeof request.szPassword));
  // A copy for the job, so that the checks on the worker's thread do not read m_Settings.
  const RoomSettings settings = m_Settings;
  // Until the posted reply runs, the connection takes no further frame, so a second logon or a sit
  // request cannot overtake the answer. m_nInFlight covers the same span: raised here and lowered
  // first thing in the reply, before any early return.
  connection.Hold();
  ++m_nInFlight;
  // Weak, so that the store work does not keep a closed connection alive.
  std::weak_ptr<srvnet::Connection> weak = connection.weak_from_this();
  m_Worker.Queue([this, weak, userId, digest, settings](store::IStore& db) {
    std::int32_t code = 0;
    std::string text;
    User user;
    std::optional<store::Account> account;
    std::optional<std::string> hash;
    // Ids from robotUserIdBase up belong to robots, and 0 marks an empty chair, so neither may log
    // on.
    if (userId == 0 || userId >= settings.robotUserIdBase) {
      code = kLogonBadAccount;
    } else {
      account = db.findAccountById(userId);
      if (account) hash = db.passwordHash(userId);
      // An unknown account, a missing hash and a wrong digest all end in the same code and text.
      if (!account || !hash ||
          !store::ProcessVerifiedDigests().Verify(account->userId, *hash, digest))
        code = kLogonBadAccount;
    }
    if (code == kLogonBadAccount) {
      // Past this branch the account is set, as a missing one has given kLogonBadAccount. The
      // purse must lie within both limits, and a maxEnterScore of 0 means no upper one: with
      // limits 1000 and 0, a purse of 999 is refused and one of 1000 is let in.
      text = "帐号不存在或者密码输入有误，请查证后再次尝试登录！";
    } else if (account->gold < settings.minEnterScore) {
      code = kLogonGoldTooLow;
      text = "您的金币太少，不能进入本房间！";
    } else if (settings.maxEnterScore > 0 && account->gold > settings.maxEnterScore) {
      code = kLogonGoldTooHigh;
      text = "您的金币太多，不能进入本房间！";
    } else {
      user.userId = account->userId;
      user.gameId = account->gameId;
      user.accounts = account->accounts;
      user.nickname = account->nickname;
      user.faceId = account->faceId;
      user.gender = account->gender;
      user.memberOrder = account->memberOrder;
      user.right = account->userRight;
      user.gold = account->gold;
      user.bankGold = account->bankGold;
      user.wins = account->wins;
      user.losses = account->losses;
      user.draws = account->draws;
      user.flees = account->flees;
    }
    // Back on the loop's thread, where m_Users may be read. Code 0 means the store's side is
    // satisfied; whether the user is already in the room is decided here.
    asio::post(m_Server.Loop(), [this, weak, code, text, user]() mutable {
      --m_nInFlight;
      srvnet::ConnectionPtr c = weak.lock();
      if (!c || !c->IsOpen()) return;
      c->Resume();
      auto known = m_Users.find(user.userId);
      if (code == 0 && known != m_Users.end() && !known->second.offline) {
        // Refused while the first connection lives; one that closed unseen yet is gone now.
        srvnet::ConnectionPtr first = known->second.connection.lock();
        if (first && first->IsOpen()) {
          code = kLogonAlreadyIn;
          text = "您的帐号已经在此游戏房间中了！";
        } else {
          Dropped(user.userId);
          // Dropped has either erased the user or marked them offline, so the old iterator must
          // not be used again. The lookup decides between a fresh logon and a return below.
          known = m_Users.find(user.userId);
        }
      }
      if (code != 0) {
        srvnet::Log("room %u: logon of user %u refused (%d) from %s", m_Settings.serverId,
                    user.userId, code, c->Peer().c_str());
        const std::string record = LogonErrorRecord(code, text);
        c->Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_ERROR, record.data(), record.size());
        c->CloseWhenWritten();
        return;
      }
      // The kept record with its table and chair goes on; the one just loaded is discarded.
      if (known != m_Users.end() && known->second.offline) {
        Returned(*c, known->second);
        return;
      }
      LoggedOn(*c, std::move(user));
    });
  });
}

// Enters a user who is not in m_Users; with a duplicate id, emplace would keep the old entry. The
// newcomer gets the whole room first, then the others get the newcomer's record, and the online
// count goes to everyone listening. The reference `me` stays valid while others come and go, as
// std::map does not move its entries.
void RoomService::LoggedOn(srvnet::Connection& connection, User user) {
  user.connection = connection.weak_from_this();
  const std::uint32_t userId = user.userId;
  m_ByConnection[connection.Id()] = userId;
  User& me = m_Users.emplace(userId, std::move(user)).first->second;
  m_nUsers = m_Users.size();
  Listen(me, connection);
  srvnet::Log("room %u: user %u logged on from %s", m_Settings.serverId, userId,
              connection.Peer().c_str());
  // Dropped and Returned use this timer without a null check, so every person must have one.
  me.returnTimer = std::make_shared<asio::steady_timer>(m_Server.Loop());
  SendRoom(connection, me);

  const std::string own = UserComeRecord(me);
  for (const auto& [id, other] : m_Users) {
    // Robots have no connection, and the newcomer already got its own record from SendRoom.
    if (id == userId || other.robot) continue;
    if (srvnet::ConnectionPtr c = other.connection.lock())
      c->Send(MDM_GR_USER, SUB_GR_USER_COME, own.data(), own.size());
  }
  tagOnLineCountEntry online{};
  online.wKindID = kRoomKindID;
  online.dwOnLineCount = OnlineCount();
  Broadcast(MDM_GR_SERVER_INFO, SUB_GR_ONLINE_COUNT, Raw(online));
}

// Puts a user whose chair was kept on a new connection. The seat and the game are untouched, and
// the room goes on playing for the chair until the client asks for the scene (OnFrame). Until then
// awaitingScene holds the table's messages back, as the client has no scene to apply them to.
void RoomService::Returned(srvnet::Connection& connection, User& user) {
  user.offline = false;
  user.awaitingScene = true;
  Listen(user, connection);
  // A wait that has just expired can no longer be cancelled; its handler then finds offline false
  // and does nothing.
  user.returnTimer->cancel();
  m_ByConnection[connection.Id()] = user.userId;
  srvnet::Log("room %u: user %u is back at table %u from %s", m_Settings.serverId, user.userId,
              user.table, connection.Peer().c_str());
  // The others still hold the user's record: only the new connection hears the room.
  SendRoom(connection, user);
}

// Sends the room between the logon-success and logon-finish frames: its settings, its users, then
// the state of each table.
void RoomService::SendRoom(srvnet::Connection& connection, const User& me) {
  const std::uint32_t userId = me.userId;
  connection.Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_SUCCESS, nullptr, 0);
  CMD_GR_ServerInfo info{};
  info.wTableCount = static_cast<std::uint16_t>(m_Tables.size());
  info.wChairCount = kChairCount;
  info.wServerType = m_Settings.genre;
  connection.SendRecord(MDM_GR_INFO, SUB_GR_SERVER_INFO, info);
  connection.Send(MDM_GR_INFO, SUB_GR_CONFIG_FINISH, nullptr, 0);
  // The user's own record first: the client takes the first user as its own.
  const std::string own = UserComeRecord(me);
  connection.Send(MDM_GR_USER, SUB_GR_USER_COME, own.data(), own.size());
  for (const auto& [id, other] : m_Users) {
    if (id == userId) continue;
    const std::string record = UserComeRecord(other);
    connection.Send(MDM_GR_USER, SUB_GR_USER_COME, record.data(), record.size());
  }
  // The table list is one record: a head that starts with the count, then one entry per table in
  // id order. Entries are filled without an id, so their order must stay that of m_Tables.
  std::string tables(kTableInfoHead, '\0');
  const auto count = static_cast<std::uint16_t>(m_Tables.size());
  std::memcpy(tables.data(), &count, sizeof count);
  for (const Table& table : m_Tables) {
    tagTableStatusEntry e{};
    e.cbPlayStatus = table.playing ? 1 : 0;
    e.cbTableLock = table.password.empty() ? 0 : 1;
    e.lBaseScore1 = OFFLINE_BASE_SCORE;
    tables += Raw(e);
  }
  connection.Send(MDM_GR_STATUS, SUB_GR_TABLE_INFO, tables.data(), tables.size());
  connection.Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_FINISH, nullptr, 0);
  SendWelcome(connection);
}

// Null before the logon and after the user was dropped. The pointer holds until the user is erased
// from m_Users, so it must not be used after Leave.
RoomService::User* RoomService::UserOf(const srvnet::Connection& connection) {
  auto it = m_ByConnection.find(connection.Id());
  if (it == m_ByConnection.end()) return nullptr;
  auto user = m_Users.find(it->second);
  return user == m_Users.end() ? nullptr : &user->second;
}

// ---- Seats ---------------------------------------------------------------------------------

void RoomService::SendSitFailed(srvnet::Connection& connection, const std::string& utf8Text) {
  const std::string text = srvnet::Utf8ToGb(utf8Text) + '\0';
  connection.Send(MDM_GR_USER, SUB_GR_SIT_FAILED, text.data(), text.size());
}

// Tells whether the table is still needed by a person. Robots do not count, and watchers are not
// looked at, since they are not in table.chair. A table without people loses its robots (Unseat,
// FreeAbandonedChairs).
bool RoomService::HasPeople(const Table& table) const {
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    const std::uint32_t id = table.chair[c];
    if (id == 0) continue;
    if (table.abandoned[c]) return true;  // their game is still played for them
    auto it = m_Users.find(id);
    if (it != m_Users.end() && !it->second.robot) return true;
  }
  return false;
}

// Leaves both arguments alone when it returns false. If the only person seated in the room is in
// chair 0 of table 3, the first pass goes past the tables before it and picks table 3, chair 1.
bool RoomService::FindSeat(std::uint16_t& wTable, std::uint16_t& wChair) const {
  // First a table where people wait (a free chair or one a robot holds), then an empty one.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Table& table : m_Tables) {
      if (table.playing || !table.password.empty() || HasPeople(table) != (pass == 0)) continue;
      for (std::uint16_t c = 0; c < kChairCount; ++c) {
        const std::uint32_t id = table.chair[c];
        if (id == 0 || m_Users.at(id).robot) {
          wTable = table.id;
          wChair = c;
          return true;
        }
      }
    }
  }
  return false;
}

// Moves a user to the chair the request names or to one FindSeat picks. Every refusal comes before
// Unseat, so a failed request leaves the user where they sat. A chair held by a robot counts as
// free.
void RoomService::OnSit(srvnet::Connection& connection, const std::uint8_t* data,
                        std::size_t size) {
  User* user = UserOf(connection);
  if (user == nullptr) return;
  CMD_GR_UserSitReq request{};
  // A short request leaves the rest of the struct zero. Below, the size test must come before the
  // look at the last password byte: the route limits size to the whole struct, so a matching
  // cbPassLen keeps the index inside the field. A password of six bytes comes as cbPassLen 7,
  // behind the head.
  std::memcpy(&request, data, std::min(size, sizeof request));
  // The password length must describe the bytes that came, its zero included.
  if (size != kUserSitReqHead + request.cbPassLen ||
      (request.cbPassLen != 0 && request.szTablePass[request.cbPassLen - 1] != '\0')) {
    SendSitFailed(connection, "请求有误！");
    return;
  }
  if (user->table != INVALID_CHAIR && m_Tables[user->table].playing) {
    SendSitFailed(connection, "你的游戏已经开启,暂时不能换位置,请先结束游戏！");
    return;
  }
  std::uint16_t wTable = request.wTableID;
  std::uint16_t wChair = request.wChairID;
  // INVALID_CHAIR in both fields asks for any seat.
  if (wTable == INVALID_CHAIR && wChair == INVALID_CHAIR) {
    if (!FindSeat(wTable, wChair)) {
      SendSitFailed(connection, "找不到符合条件的游戏桌！");
      return;
    }
  }
  if (wTable >= m_Tables.size() || wChair >= kChairCount) {
    SendSitFailed(connection, "请求有误！");
    return;
  }
  Table& table = m_Tables[wTable];
  if (table.chair[wChair] == user->userId) {
    BroadcastStatus(*user);  // already there: the answer the client waits for
    return;
  }
  if (table.playing) {
    SendSitFailed(connection, "游戏已经开始，暂时不能加入！");
    return;
  }
  const std::uint32_t holder = table.chair[wChair];
  if (holder != 0 && !m_Users.at(holder).robot) {
    SendSitFailed(connection, "这个座位已经有人了，请选择别的座位！");
    return;
  }
  // The holder was read before this, and Unseat may itself clear the robots of the table the user
  // leaves. If that is the table they move within, RemoveRobot finds the chair already empty and
  // stops at its lookup.
  if (user->table != INVALID_CHAIR) Unseat(*user);
  if (holder != 0) RemoveRobot(table, wChair);  // robots make way between games
  Seat(*user, table, wChair);
}

// Expects an empty chair and a user at no table. table.chair and the user's table and chair
// describe the same seat from two sides and must change together, here and in Unseat.
void RoomService::Seat(User& user, Table& table, std::uint16_t wChair) {
  table.chair[wChair] = user.userId;
  user.table = table.id;
  user.chair = wChair;
  user.status = user.robot ? US_READY : US_SIT;
  srvnet::Log("room %u: user %u sat down at table %u, chair %u", m_Settings.serverId, user.userId,
              table.id, wChair);
  BroadcastStatus(user);
  // A person's arrival starts the wait after which robots fill the empty chairs.
  if (!user.robot) ArmRobots(table);
}

// Takes a user from their chair, or a watcher from the one they watch. It does not end a running
// game: OnSit and OnStandUp refuse during one, and Leave dismisses it first.
void RoomService::Unseat(User& user) {
  if (IsWatcher(user)) {
    StopWatching(user);
    return;
  }
  if (user.table >= m_Tables.size()) return;
  Table& table = m_Tables[user.table];
  const std::uint16_t wChair = user.chair;
  table.chair[wChair] = 0;
  user.table = INVALID_CHAIR;
  user.chair = INVALID_CHAIR;
  user.status = US_FREE;
  BroadcastStatus(user);
  if (!HasPeople(table)) {
    for (std::uint16_t c = 0; c < kChairCount; ++c)
      if (table.chair[c] != 0) RemoveRobot(table, c);
    table.robotTimer->cancel();
    // The cancelled wait returns before it clears the flag, so that is done here. Left set, it
    // would keep ArmRobots from arming this table again.
    table.robotTimerArmed = false;
  } else {
    ArmRobots(table);
  }
  AfterUnseat(table, wChair);
}

// Copes with an empty chair too: its id 0 matches no user. The farewell goes out before the erase,
// as the status record is built from the entry.
void RoomService::RemoveRobot(Table& table, std::uint16_t wChair) {
  const std::uint32_t id = table.chair[wChair];
  table.robots[wChair].reset();
  table.chair[wChair] = 0;
  auto it = m_Users.find(id);
  if (it == m_Users.end()) return;
  it->second.status = US_NULL;  // the robot leaves the room
  BroadcastStatus(it->second);
  m_Users.erase(it);
  m_nUsers = m_Users.size();
}

// Runs one wait per table: later calls leave its end as it is, so a second person sitting down
// does not postpone the robots. Nothing is armed during a game or when every chair is taken.
void RoomService::ArmRobots(Table& table) {
  if (table.robotTimerArmed || table.playing) return;
  if (std::find(table.chair.begin(), table.chair.end(), 0u) == table.chair.end()) return;
  table.robotTimerArmed = true;
  table.robotTimer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(m_Settings.robotDelay)));
  const std::uint16_t id = table.id;
  table.robotTimer->async_wait([this, id](const asio::error_code& e) {
    if (e) return;
    Table& t = m_Tables[id];
    t.robotTimerArmed = false;
    // Checked again, since people may have left or a game may have begun during the wait.
    if (!t.playing && HasPeople(t)) FillWithRobots(t);
  });
}

// Puts a new robot, ready at once, into each empty chair. If the people in the other chairs are
// ready, the final TryStart begins the game; otherwise it begins when the last of them gets ready
// (OnFrame).
void RoomService::FillWithRobots(Table& table) {
  CTableFrameSink& sink = SinkOf(table);
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    if (table.chair[c] != 0) continue;
    User robot;
    do {
      // Robot ids count up from the base and start over after 0x10000000 values, so an id still in
      // use in the room is skipped.
      robot.userId = m_Settings.robotUserIdBase + (m_nNextRobot++ & 0x0FFFFFFFu);
    } while (m_Users.count(robot.userId) != 0);
    robot.gameId = robot.userId;
    robot.robot = true;
    robot.nickname = "机器人" + std::to_string(robot.userId - m_Settings.robotUserIdBase + 1);
    robot.accounts = robot.nickname;
    robot.faceId = static_cast<std::uint16_t>(1 + robot.userId % 4);
    robot.gold = kRobotGold;
    // A robot comes into the room as a person does, at no table, and then sits down: a client
    // hands the users who sit down at its own table to its game client on their status.
    Broadcast(MDM_GR_USER, SUB_GR_USER_COME, UserComeRecord(robot));
    robot.table = table.id;
    robot.chair = c;
    robot.status = US_READY;
    table.robots[c] = CAndroidUserItemSink::create(&m_Clock);
    table.robots[c]->SetMeChairID(c);
    table.robots[c]->SetTableFrameSink(&sink);
    table.chair[c] = robot.userId;
    User& added = m_Users.emplace(robot.userId, std::move(robot)).first->second;
    m_nUsers = m_Users.size();
    BroadcastStatus(added);
  }
  TryStart(table);
}

void RoomService::OnStandUp(srvnet::Connection& connection) {
  User* user = UserOf(connection);
  if (user == nullptr || user->table == INVALID_CHAIR) return;
  if (IsWatcher(*user)) {
    StopWatching(*user);
    return;
  }
  // A running game is left with the leave-game request first; a game that ended is only
  // waiting for its settlement, which goes by who sat down to it.
  const Table& table = m_Tables[user->table];
  if (table.playing && !table.endPending) return;
  Unseat(*user);
}

// Ends the running game for the whole table and marks this chair as the one that fled. The person
// stays seated; standing up is a request of its own.
void RoomService::OnLeaveGame(srvnet::Connection& connection) {
  User* user = UserOf(connection);
  if (user == nullptr || user->table == INVALID_CHAIR || IsWatcher(*user)) return;
  Table& table = m_Tables[user->table];
  if (table.playing) DismissGame(table, user->chair, true);
}

// ---- Games ---------------------------------------------------------------------------------

CTableFrameSink& RoomService::SinkOf(Table& table) {
  // Made on first use and kept for the table's later games. The links must exist before the table
  // gets their raw pointers. Chair 0 is the table's client side, chairs 1 and 2 its android side,
  // yet all three links are alike: OnTableMessage finds out whether a person or a robot sits
  // there.
  if (!table.sink) {
    table.sink = CTableFrameSink::create(&m_Clock);
    ConfigureTable(*table.sink, m_Settings.serverId);
    for (std::uint16_t c = 0; c < kChairCount; ++c)
      table.links[c] = std::make_unique<SeatLink>(*this, table, c);
    table.sink->SetGameClient(table.links[0].get());
    table.sink->SetGameAndroid(table.links[1].get(), table.links[2].get());
  }
  return *table.sink;
}

// Starts a game once each chair holds someone ready, the last game's end has been announced and
// the table itself is free. It is tried after a person gets ready and after robots sit down, so
// returning without a start costs nothing.
void RoomService::TryStart(Table& table) {
  if (table.playing || table.endPending) return;
  for (std::uint32_t id : table.chair) {
    if (id == 0 || m_Users.at(id).status != US_READY) return;
  }
  CTableFrameSink& sink = SinkOf(table);
  if (sink.GetGameStatus() != GAME_STATUS_FREE) return;
  table.playing = true;
  table.startedAt = Now();
  table.deal.clear();
  table.plays.clear();
  table.fled = {};
  // The line-up and the purses are fixed here, because chairs can empty before the settlement: it
  // goes by players and falls back on purses for a person no longer in the room. ChairsDeal reads
  // players too, so this must come before OnEventGameStart.
  table.players = table.chair;
  for (std::uint16_t c = 0; c < kChairCount; ++c) table.purses[c] = m_Users.at(table.chair[c]).gold;
  BroadcastTable(table);
  // Queued ahead of the first table message, so the clients know the game is on before they get
  // cards.
  for (std::uint32_t id : table.chair) {
    User& user = m_Users.at(id);
    user.status = US_PLAY;
    BroadcastStatus(user);
  }
  srvnet::Log("room %u: a game started at table %u", m_Settings.serverId, table.id);
  sink.OnEventGameStart();
}

// Ends a running game early on account of one chair. OnTableMessage reads table.fled to choose
// between sending the end at once and holding it, so the mark is set before the table is told.
void RoomService::DismissGame(Table& table, std::uint16_t wChair, bool fled) {
  // A game that has ended is only waiting for its settlement: nobody flees it any more.
  if (!table.playing || table.endPending || wChair >= kChairCount) return;
  table.fled[wChair] = fled;
  // Any reason but an emptied hand settles with every score 0.
  SinkOf(table).OnEventGameEnd(wChair, nullptr, 1);
}

// Masks a copy, so the table's own message stays whole for the other chairs. For chair 1, rows 0
// and 2 are cleared and row 1 stays.
CMD_S_Deal RoomService::ChairsDeal(const Table& table, WORD wChair, const void* data) const {
  // A person (and whoever watches their chair) sees that chair's row only, and the room's user
  // ids of the chairs; the bottom cards are shown once the landlord takes them.
  CMD_S_Deal deal;
  std::memcpy(&deal, data, sizeof deal);
  for (WORD r = 0; r < kChairCount; ++r) {
    if (r != wChair) std::memset(deal.cbCardData[r], 0, MAX_COUNT);
    deal.dwUserID[r] = table.players[r];
  }
  std::memset(deal.cbBottomCard, 0, sizeof deal.cbBottomCard);
  deal.wTableID = table.id;
  return deal;
}

// Messages from the table to a chair pass through here. Chair 0's copy feeds the game record, then
// the message goes to the chair's watchers, and last to its robot or person. The watchers must
// come before the returns for robots and absent people, or they would miss those chairs' messages.
void RoomService::OnTableMessage(Table& table, std::uint16_t wChair, std::uint16_t sub,
                                 const void* data, std::uint16_t size) {
  // Chair 0 hears every step of the game first: the record is kept from its copies.
  if (wChair == 0) {
    const CTableFrameSink& sink = *table.sink;
    if (sub == SUB_S_DEAL) {
      table.deal.clear();
      table.plays.clear();
      // The deal is kept as one row of cards: the hands in chair order, then the bottom cards.
      for (WORD c = 0; c < kChairCount; ++c) {
        const BYTE* hand = sink.GetHandCards(c);
        table.deal.insert(table.deal.end(), hand, hand + sink.GetHandCount(c));
      }
      const BYTE* bottom = sink.GetBottomCards();
      table.deal.insert(table.deal.end(), bottom, bottom + BACK_COUNT);
    } else if (sub == SUB_S_BANKER && size == sizeof(CMD_S_Banker)) {
      CMD_S_Banker banker;
      std::memcpy(&banker, data, sizeof banker);
      table.landlord = banker.wLandlord;
      table.bid = banker.cbTopBid;
    } else if (sub == SUB_S_PLAY && size >= CMD_S_PLAY_HEAD) {
      // A play: the chair, the count and the cards; a pass: the chair and 0.
      CMD_S_Play play{};
      // plays is a run of entries made of chair, count and cards: chair 2 playing two cards adds
      // 2, 2 and both cards, chair 1 passing adds 1, 0. The copied size and the count are both
      // capped, so neither a long message nor a large count leads outside the record.
      std::memcpy(&play, data, std::min<std::size_t>(size, sizeof play));
      const BYTE n = std::min<BYTE>(play.cbCardCount, MAX_COUNT);
      table.plays.push_back(static_cast<std::uint8_t>(play.wPlayUser));
      table.plays.push_back(n);
      table.plays.insert(table.plays.end(), play.cbCardData, play.cbCardData + n);
    } else if (sub == SUB_S_PASS && size == sizeof(CMD_S_Pass)) {
      CMD_S_Pass pass;
      std::memcpy(&pass, data, sizeof pass);
      table.plays.push_back(static_cast<std::uint8_t>(pass.wPassUser));
      table.plays.push_back(0);
    } else if (sub == SUB_S_GAME_END && !table.endPending) {
      // Settled after the table has finished sending the end to every chair.
      table.endPending = true;
      const std::uint16_t id = table.id;
      asio::post(m_Server.Loop(), [this, id] { OnGameEnd(m_Tables[id]); });
    }
  }
  ToWatchers(table, wChair, sub, data, size);
  const std::uint32_t id = table.chair[wChair];
  auto it = m_Users.find(id);
  // An abandoned chair still holds its id, but its user is no longer in m_Users, so its messages
  // end here.
  if (id == 0 || it == m_Users.end()) return;
  User& user = it->second;
  if (user.robot) {
    if (table.robots[wChair]) table.robots[wChair]->OnReceiveMessage(sub, data, size);
    return;
  }
  // Back on a new connection, the game goes on from the scene the client asks for.
  if (user.awaitingScene) return;
  srvnet::ConnectionPtr c = user.connection.lock();
  // Offline with the chair kept: the message is dropped, and the scene makes up for it on return.
  if (!c) return;
  if (sub == SUB_S_DEAL && size == sizeof(CMD_S_Deal)) {
    c->SendRecord(MAIN_GAME, sub, ChairsDeal(table, wChair, data));
    return;
  }
  if (sub == SUB_S_GAME_END && !table.fled[wChair]) {
    // A player told the game is over must find it in the store, even after a crash; one who
    // left it hears its end at once, before what their leaving brings.
    table.heldEnds.emplace_back(c, std::string(static_cast<const char*>(data), size));
    return;
  }
  c->Send(MAIN_GAME, sub, data, size);
}

// Settles a finished game in two halves. The first, on the loop, copies the result out of the
// table and clears playing. The second runs once the worker is done: it sends the held ends and
// readies the table for the next game. endPending stays set in between, which keeps TryStart from
// starting a game over the unsettled one.
void RoomService::OnGameEnd(Table& table) {
  if (!table.playing) {  // nothing to record: whatever end is held goes out now
    table.endPending = false;
    for (const auto& [connection, end] : table.heldEnds) {
      if (srvnet::ConnectionPtr c = connection.lock())
        c->Send(MAIN_GAME, SUB_S_GAME_END, end.data(), end.size());
    }
    table.heldEnds.clear();
    return;
  }
  const CTableFrameSink& sink = *table.sink;
  const CMD_S_GameEnd& end = sink.GetLastGameEnd();
  store::GameRecord record;
  record.serverId = m_Settings.serverId;
  record.tableId = table.id;
  record.startedAt = table.startedAt;
  record.endedAt = Now();
  record.landlordChair = table.landlord;
  record.bid = table.bid;
  record.multiplier = sink.GetLastSettledMultiple();
  record.deal = table.deal;
  record.plays = table.plays;
  std::vector<std::uint32_t> people;
  std::array<std::int64_t, kChairCount> scores{}, purses{};
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    auto it = m_Users.find(table.players[c]);
    // Told by the id, because a robot may have left m_Users since the deal.
    const bool robot = table.players[c] >= m_Settings.robotUserIdBase;
    scores[c] = end.lScore[c];
    // A person who already left has the coins the store holds; the store refuses a loss
    // beyond them, so the settlement counts with what was known at the last game.
    purses[c] = robot ? -1 : it != m_Users.end() ? it->second.gold : table.purses[c];
  }
  // A robot's purse of -1 lifts the cap, so people are paid in full when robots lose, while a
  // person pays no more than their purse.
  const std::array<std::int64_t, kChairCount> settled = SettleScores(scores, purses);
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    const std::uint32_t id = table.players[c];
    auto it = m_Users.find(id);
    const bool robot = id >= m_Settings.robotUserIdBase;
    // Robots have no account and are recorded as user 0.
    record.seats.push_back({robot ? 0u : id, settled[c], table.fled[c]});
    if (!robot) {
      people.push_back(id);
    } else if (it != m_Users.end()) {
      // A robot's gold and counts live in m_Users alone; a person's are read back from the store
      // after the recording.
      it->second.gold += settled[c];
      (settled[c] > 0 ? it->second.wins : settled[c] < 0 ? it->second.losses : it->second.draws)++;
    }
  }
  table.playing = false;
  table.landlord = INVALID_CHAIR;
  table.bid = 0;
  // The game is over: nobody is played for any more.
  for (std::uint16_t c = 0; c < kChairCount; ++c) StopAutoPlay(table, c);

  // The store has the game and the accounts' new standing; the people at the table hear the
  // end when it is committed, then the room hears the rest from there.
  ++m_nInFlight;
  auto ends = std::move(table.heldEnds);
  // A moved-from vector has no promised content, so it is emptied for the next game.
  table.heldEnds.clear();
  const std::uint16_t tableId = table.id;
  m_Worker.Queue([this, record, people, ends, tableId, scores, purses](store::IStore& db) mutable {
    store::Outcome outcome = db.recordGame(record);
    if (outcome == store::Outcome::Insufficient) {
      // A person's coins changed outside the room meanwhile (the bank box of the logon
      // server): settled again with what the store holds, the game is kept.
      for (std::uint16_t c = 0; c < kChairCount; ++c) {
        // Robots stay without a cap, and their seat's user id 0 has no account to look up.
        if (purses[c] < 0) continue;
        const std::optional<store::Account> a = db.findAccountById(record.seats[c].userId);
        purses[c] = a ? std::max<std::int64_t>(a->gold, 0) : 0;
      }
      const std::array<std::int64_t, kChairCount> settled = SettleScores(scores, purses);
      // The original scores are shared out again with the new purses: a loss of 300 against a
      // purse that shrank to 120 becomes 120, and the winners get that much less. This is tried
      // once.
      for (std::uint16_t c = 0; c < kChairCount; ++c) record.seats[c].score = settled[c];
      outcome = db.recordGame(record);
    }
    std::vector<store::Account> accounts;
    if (outcome != store::Outcome::Ok) {
      srvnet::Log("room %u: the game of table %u was not recorded (%s): %s", record.serverId,
                  record.tableId, OutcomeName(outcome), db.lastError().c_str());
    }
    for (std::uint32_t id : people) {
      // Read after the recording, so the accounts carry the new gold and counts. One that cannot
      // be read is left out, and its user keeps the figures shown before.
      if (std::optional<store::Account> a = db.findAccountById(id)) accounts.push_back(*a);
    }
    asio::post(m_Server.Loop(), [this, accounts, ends, tableId] {
      --m_nInFlight;
      for (const auto& [connection, end] : ends) {
        if (srvnet::ConnectionPtr c = connection.lock())
          c->Send(MAIN_GAME, SUB_S_GAME_END, end.data(), end.size());
      }
      // Until here no next game starts: the people have not heard this one's end.
      Table& table = m_Tables[tableId];
      table.endPending = false;
      BroadcastTable(table);
      // Collected first, because Leave empties chairs and may remove robots while this loop still
      // walks over them.
      std::vector<std::uint32_t> gone;
      for (std::uint16_t c = 0; c < kChairCount; ++c) {
        auto it = m_Users.find(table.chair[c]);
        if (table.chair[c] == 0 || it == m_Users.end()) continue;
        it->second.awaitingScene = false;
        // People must get ready again for the next game; robots already are.
        it->second.status = it->second.robot ? US_READY : US_SIT;
        BroadcastStatus(it->second);
        if (it->second.robot) BroadcastScore(it->second);
        if (it->second.offline) gone.push_back(it->second.userId);
      }
      // Who did not come back by the game's end leaves the room now.
      for (std::uint32_t id : gone) Leave(id, false);
      FreeAbandonedChairs(table);
      // Comes after the departures, so that the chairs they freed count as empty.
      ArmRobots(table);
      for (const store::Account& a : accounts) {
        auto it = m_Users.find(a.userId);
        // Someone may have left the room while the worker was busy; their figures are in the
        // store.
        if (it == m_Users.end() || it->second.robot) continue;
        User& user = it->second;
        user.gold = a.gold;
        user.bankGold = a.bankGold;
        user.wins = a.wins;
        user.losses = a.losses;
        user.draws = a.draws;
        user.flees = a.flees;
        BroadcastScore(user);
      }
    });
  });
}

// Passes a seated player's request to the table under the chair the room has for them. A request
// that does not fit the moment is dropped without an answer.
void RoomService::OnGame(srvnet::Connection& connection, std::uint16_t sub,
                         const std::uint8_t* data, std::size_t size) {
  User* user = UserOf(connection);
  // A watcher never speaks to the table.
  if (user == nullptr || user->table == INVALID_CHAIR || IsWatcher(*user)) return;
  Table& table = m_Tables[user->table];
  // Asking for another game is the same as getting ready.
  if (sub == SUB_C_CONTINUE) {
    OnFrame(connection, SUB_FRAME_READY, nullptr, 0);
    return;
  }
  // Games start when every chair is ready, never on a seat's word.
  if (sub == SUB_C_START || !table.playing || !table.sink) return;
  table.sink->OnReceiveMessage(user->chair, sub, size == 0 ? nullptr : data,
                               static_cast<WORD>(size));
}

// Handles the requests around a game: chat, the scene and getting ready. Chat is passed on before
// the watcher test, so OnChat gets the watchers' messages as well.
void RoomService::OnFrame(srvnet::Connection& connection, std::uint16_t sub,
                          const std::uint8_t* data, std::size_t size) {
  User* user = UserOf(connection);
  if (user == nullptr || user->table == INVALID_CHAIR) return;
  if (sub == SUB_FRAME_CHAT || sub == SUB_FRAME_CHAT_FACE) {
    OnChat(connection, *user, sub, data, size);
    return;
  }
  // A watcher asks for the scene of the chair it watches, and nothing else.
  if (IsWatcher(*user) && sub != SUB_FRAME_OPTION) return;
  Table& table = m_Tables[user->table];
  if (sub == SUB_FRAME_OPTION) {
    if (size != 1) return;
    CTableFrameSink& sink = SinkOf(table);
    // The person plays on from this scene: the room stops playing for the chair (a watcher
    // only sees it).
    if (!IsWatcher(*user)) {
      // Automatic play is stopped while awaitingScene is still set: the changed mark is relayed to
      // every seat, and a returning client must not get it ahead of the scene. The scene built
      // next already shows the mark cleared.
      StopAutoPlay(table, user->chair);
      user->awaitingScene = false;
    }
    BYTE cbStatus = GAME_STATUS_FREE;
    const std::string scene = SceneRecord(sink, user->chair, m_Settings.serverId, cbStatus);
    // The status goes first, as it tells the client which scene record follows.
    CMD_FrameStatus status{cbStatus, 0};
    connection.SendRecord(MAIN_FRAME, SUB_FRAME_STATUS, status);
    connection.Send(MAIN_FRAME, SUB_FRAME_SCENE, scene.data(), scene.size());
  } else if (sub == SUB_FRAME_READY) {
    // While an end is still unannounced nobody can get ready: OnGameEnd would set them back to
    // US_SIT when it finishes.
    if (table.playing || table.endPending || user->status == US_READY) return;
    user->status = US_READY;
    BroadcastStatus(*user);
    TryStart(table);
  }
}

// ---- Automatic play for a chair whose person is gone ---------------------------------------

void RoomService::SetTrustee(Table& table, std::uint16_t wChair, bool on) {
  if (!table.sink || (table.sink->GetAutoPlay(wChair) != 0) == on) return;
  // The room's own change of the chair's mark: handled at once, relayed to every seat.
  const CMD_Trustee trustee{wChair, static_cast<BYTE>(on ? 1 : 0), 0};
  table.sink->OnGameMessage(wChair, SUB_TRUSTEE, &trustee, sizeof trustee);
}

// Marks the chair for all seats to see and looks at it once per table second; at a table speed of
// 4 that is every 0.25 s of real time. An older timer is cancelled first, or two of them would act
// for one chair.
void RoomService::StartAutoPlay(Table& table, std::uint16_t wChair) {
  if (wChair >= kChairCount) return;
  SetTrustee(table, wChair, true);
  m_Clock.Cancel(table.autoPlay[wChair]);
  const std::uint16_t id = table.id;
  table.autoPlay[wChair] = m_Clock.ScheduleRepeat(
      kAutoPlaySeconds, [this, id, wChair](float) { AutoPlay(m_Tables[id], wChair); });
}

// A chair without a timer returns early, so a mark that the person set themselves is left alone.
void RoomService::StopAutoPlay(Table& table, std::uint16_t wChair) {
  if (wChair >= kChairCount || table.autoPlay[wChair] == ITableClock::kNoTimer) return;
  m_Clock.Cancel(table.autoPlay[wChair]);
  table.autoPlay[wChair] = ITableClock::kNoTimer;
  SetTrustee(table, wChair, false);
}

// One look at the chair, making at most one move. The move enters the table the way a person's
// request does, so it passes the same checks.
void RoomService::AutoPlay(Table& table, std::uint16_t wChair) {
  // The chair's turn, with nothing of the table's still waiting to be handled.
  if (!table.sink || !table.playing || table.endPending) return;
  CTableFrameSink& sink = *table.sink;
  // With a message still queued, the table may be about to leave this turn, and a second move
  // would be sent for it.
  if (sink.GetCurrentUser() != wChair || sink.GetQueueCount() != 0) return;
  if (sink.GetGameStatus() == GAME_STATUS_BID) {
    // The client's automatic play never bids.
    const BYTE cbPass = BID_PASS;
    sink.OnReceiveMessage(wChair, SUB_C_BID, &cbPass, 1);
    return;
  }
  if (sink.GetGameStatus() != GAME_STATUS_PLAY) return;
  // The client's automatic play: the first hint, the lowest card when leading without one,
  // otherwise a pass.
  const BYTE cbCount = sink.GetHandCount(wChair);
  BYTE cbHand[MAX_COUNT];
  std::memcpy(cbHand, sink.GetHandCards(wChair), MAX_COUNT);
  tagOutCardResult result{};
  m_AutoLogic.CheckReSet();
  // The count is checked against the hand before it serves as a copy length below.
  const bool found = m_AutoLogic.SearchOutCard(cbHand, cbCount, sink.GetStandingCards(),
                                               sink.GetStandingCount(), result) &&
                     result.cbCardCount > 0 && result.cbCardCount <= cbCount;
  CMD_C_Play play{};
  if (found) {
    play.cbCardCount = result.cbCardCount;
    std::memcpy(play.cbCardData, result.cbResultCard, result.cbCardCount);
  } else if (sink.GetStandingCount() == 0 && cbCount > 0) {
    play.cbCardCount = 1;
    // The hand runs from high to low, so its last card is the lowest.
    play.cbCardData[0] = cbHand[cbCount - 1];
  } else {
    sink.OnReceiveMessage(wChair, SUB_C_PASS, nullptr, 0);
    return;
  }
  // The size covers the count byte and the cards in use: three cards make 4 bytes.
  sink.OnReceiveMessage(wChair, SUB_C_PLAY, &play, static_cast<WORD>(1 + play.cbCardCount));
}

// ---- Leaving -------------------------------------------------------------------------------

void RoomService::Dropped(std::uint32_t userId) {
  // Sweep has removed the entry before it calls; the logon reply has not.
  for (auto it = m_ByConnection.begin(); it != m_ByConnection.end();)
    it = it->second == userId ? m_ByConnection.erase(it) : std::next(it);
  auto it = m_Users.find(userId);
  if (it == m_Users.end()) return;
  User& user = it->second;
  const bool running = user.table < m_Tables.size() && m_Tables[user.table].playing &&
                       !m_Tables[user.table].endPending;
  // A watcher's chair is the one it watches: it has no game to be kept in.
  if (!running || IsWatcher(user) || m_Settings.reconnectSeconds <= 0) {
    Leave(userId, true);
    return;
  }
  // The chair is kept, the room plays for it, and the user has this long to come back.
  user.offline = true;
  user.awaitingScene = false;
  StopListening(user);
  srvnet::Log("room %u: user %u dropped out of the game at table %u; the chair is kept %g s",
              m_Settings.serverId, userId, user.table, m_Settings.reconnectSeconds);
  StartAutoPlay(m_Tables[user.table], user.chair);
  // Counted in real time, whatever the table speed.
  user.returnTimer->expires_after(Wall(m_Settings.reconnectSeconds));
  user.returnTimer->async_wait([this, userId](const asio::error_code& e) {
    if (e) return;
    auto gone = m_Users.find(userId);
    if (gone == m_Users.end() || !gone->second.offline) return;
    srvnet::Log("room %u: user %u did not come back in time", m_Settings.serverId, userId);
    Abandon(userId);
  });
}

// Ends the wait for a user who did not return. While the game runs, the record moves from m_Users
// to table.abandoned and the chair keeps the id, so automatic play and the settlement carry on and
// HasPeople still counts the chair. FreeAbandonedChairs clears it once the game is settled.
void RoomService::Abandon(std::uint32_t userId) {
  auto it = m_Users.find(userId);
  if (it == m_Users.end()) return;
  User& user = it->second;
  const bool running = user.table < m_Tables.size() && m_Tables[user.table].playing;
  if (!running) {
    Leave(userId, false);
    return;
  }
  // Dismissing the game here would let a losing player escape the loss by pulling the cable;
  // the room plays the chair to the end instead and the result counts. The user is out of
  // the room now (a logon starts afresh); the others see them go at the game's end.
  Table& table = m_Tables[user.table];
  const std::uint16_t wChair = user.chair;
  StopListening(user);
  table.abandoned[wChair] = std::move(user);
  m_Users.erase(it);
  m_nUsers = m_Users.size();
}

// The second half of Abandon, run after the settlement: frees the chairs and tells the room that
// their users are gone.
void RoomService::FreeAbandonedChairs(Table& table) {
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    if (!table.abandoned[c]) continue;
    User gone = std::move(*table.abandoned[c]);
    table.abandoned[c].reset();
    if (table.chair[c] == gone.userId) table.chair[c] = 0;
    // A user who logged on again meanwhile is in the room: only the old chair goes.
    if (m_Users.count(gone.userId) == 0) {
      gone.table = INVALID_CHAIR;
      gone.chair = INVALID_CHAIR;
      gone.status = US_NULL;
      BroadcastStatus(gone);
      srvnet::Log("room %u: user %u left", m_Settings.serverId, gone.userId);
    }
    AfterUnseat(table, c);
  }
  if (!HasPeople(table)) {
    for (std::uint16_t c = 0; c < kChairCount; ++c)
      if (table.chair[c] != 0) RemoveRobot(table, c);
    table.robotTimer->cancel();
    table.robotTimerArmed = false;
  }
}

// Takes a user out of the room. The steps build on each other: the game is dismissed while the
// chair still names the user, Unseat then frees the chair, the farewell needs the record and
// StopListening needs its audience slot, so the erase comes last. `fled` marks the chair if this
// ends a running game.
void RoomService::Leave(std::uint32_t userId, bool fled) {
  auto it = m_Users.find(userId);
  if (it == m_Users.end()) return;
  User& user = it->second;
  if (IsWatcher(user)) StopWatching(user);
  if (user.table < m_Tables.size()) {
    Table& table = m_Tables[user.table];
    StopAutoPlay(table, user.chair);
    if (table.playing) DismissGame(table, user.chair, fled);
    Unseat(user);
  }
  user.status = US_NULL;
  BroadcastStatus(user);
  srvnet::Log("room %u: user %u left", m_Settings.serverId, userId);
  StopListening(user);
  m_Users.erase(userId);
  m_nUsers = m_Users.size();
}

// Notices closed connections, up to 0.2 s late. The ids are collected first, because Dropped
// erases from m_ByConnection and could pull an entry from under the walk.
void RoomService::Sweep() {
  std::vector<std::uint32_t> gone;
  for (auto it = m_ByConnection.begin(); it != m_ByConnection.end();) {
    auto user = m_Users.find(it->second);
    srvnet::ConnectionPtr c = user == m_Users.end() ? nullptr : user->second.connection.lock();
    // m_Audience holds a strong pointer, so a closed connection can often still be locked; IsOpen
    // tells the difference.
    if (!c || !c->IsOpen()) {
      gone.push_back(it->second);
      it = m_ByConnection.erase(it);
    } else {
      ++it;
    }
  }
  for (std::uint32_t id : gone) Dropped(id);
  m_SweepTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kSweepSeconds)));
  m_SweepTimer.async_wait([this](const asio::error_code& e) {
    if (!e) Sweep();
  });
}

// Tells the store that the room is alive. The count is taken on the loop's thread and travels by
// value, while the time is read when the job runs. Each beat arms the next, so a cancelled timer
// ends the chain.
void RoomService::Beat() {
  const std::uint16_t id = m_Settings.serverId;
  const std::uint32_t online = OnlineCount();
  m_Worker.Queue([id, online](store::IStore& db) { db.heartbeat(id, online, Now()); });
  m_BeatTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(m_Settings.heartbeatSeconds)));
  m_BeatTimer.async_wait([this](const asio::error_code& e) {
    if (!e) Beat();
  });
}

// ---- What the room hears -------------------------------------------------------------------

std::uint32_t RoomService::OnlineCount() const {
  std::uint32_t n = 0;
  // People whose chair is kept count while they are offline; those moved to table.abandoned do
  // not.
  for (const auto& [id, user] : m_Users) n += user.robot ? 0 : 1;
  return n;
}

// A fixed head followed by tagged texts. An empty text is left out, and an empty nickname is
// replaced by the account name. Zeroing the head first keeps fields not set here, and any padding,
// from carrying stray memory to the client.
std::string RoomService::UserComeRecord(const User& user) const {
  tagUserInfoHead head;
  std::memset(&head, 0, sizeof head);
  head.wFaceID = user.faceId;
  head.dwUserID = user.userId;
  head.dwGameID = user.gameId;
  head.cbGender = user.gender;
  head.cbMemberOrder = user.memberOrder;
  head.dwReserved3 = user.right;
  head.wTableID = user.table;
  head.wChairID = user.chair;
  head.cbUserStatus = user.status;
  head.lGold = Clamp32(user.gold);
  head.lBankGold = Clamp32(user.bankGold);
  head.lGameCount[0] = Clamp32(user.wins);
  head.lGameCount[1] = Clamp32(user.losses);
  head.lGameCount[2] = Clamp32(user.draws);
  head.lGameCount[3] = Clamp32(user.flees);
  std::string out = Raw(head);
  const std::string accounts = FieldText(user.accounts);
  const std::string nickname = FieldText(user.nickname.empty() ? user.accounts : user.nickname);
  if (!accounts.empty()) out += Described(accounts, DTP_USER_ACCOUNTS);
  if (!nickname.empty()) out += Described(nickname, DTP_USER_NICKNAME);
  return out;
}

// Sends one record to every listening person; the user it is about gets it without the news delay.
// Nothing called from here may add or remove listeners, as the loop walks m_Audience itself. A
// connection that closes over a send keeps its entry until Sweep finds it.
void RoomService::Broadcast(std::uint16_t main, std::uint16_t sub, const std::string& payload,
                            std::uint32_t aboutUser) {
  // A connection closed but not yet swept still stands here: it takes nothing (Queue).
  for (const Listener& listener : m_Audience) {
    // Others' news leaves with the connection's next frames (one write for many).
    if (listener.userId == aboutUser) {
      listener.connection->Send(main, sub, payload.data(), payload.size());
    } else {
      listener.connection->SendNews(main, sub, payload.data(), payload.size());
    }
  }
}

// Enters a person in the audience, or replaces the connection in the slot they already have. The
// strong pointer keeps the connection object alive until StopListening, even after it has closed.
void RoomService::Listen(User& user, srvnet::Connection& connection) {
  user.connection = connection.weak_from_this();
  srvnet::ConnectionPtr strong = connection.shared_from_this();
  if (user.audienceSlot != kNoSlot) {
    m_Audience[user.audienceSlot].connection = std::move(strong);
    return;
  }
  user.audienceSlot = m_Audience.size();
  m_Audience.push_back(Listener{user.userId, std::move(strong)});
}

// Fills the gap with the last entry, so nothing else shifts. With slots 0 to 3, removing slot 1
// moves the entry of slot 3 there, sets that user's audienceSlot to 1 and shortens the list. The
// rule to keep is that a user's audienceSlot names the entry with their own id. A second call
// finds no slot and stops.
void RoomService::StopListening(User& user) {
  user.connection.reset();
  const std::size_t slot = user.audienceSlot;
  if (slot == kNoSlot) return;
  user.audienceSlot = kNoSlot;
  if (slot + 1 != m_Audience.size()) {
    m_Audience[slot] = std::move(m_Audience.back());
    auto moved = m_Users.find(m_Audience[slot].userId);
    if (moved != m_Users.end()) moved->second.audienceSlot = slot;
  }
  m_Audience.pop_back();
}

// Reports a user's table, chair and status as they stand, so call it after changing them and
// before erasing the user. US_NULL tells the clients that the user has left the room.
void RoomService::BroadcastStatus(const User& user) {
  CMD_GR_UserStatus status{};
  status.dwUserID = user.userId;
  status.UserStatus = {user.table, user.chair, user.status};
  Broadcast(MDM_GR_USER, SUB_GR_USER_STATUS, Raw(status), user.userId);
}

// Sends the whole standing, not the change, so a client needs no earlier figure to show it.
void RoomService::BroadcastScore(const User& user) {
  CMD_GR_UserScore score{};
  score.dwUserID = user.userId;
  score.UserScore.lGold = Clamp32(user.gold);
  score.UserScore.lBankGold = Clamp32(user.bankGold);
  score.UserScore.lGameCount[0] = Clamp32(user.wins);
  score.UserScore.lGameCount[1] = Clamp32(user.losses);
  score.UserScore.lGameCount[2] = Clamp32(user.draws);
  score.UserScore.lGameCount[3] = Clamp32(user.flees);
  Broadcast(MDM_GR_USER, SUB_GR_USER_SCORE, Raw(score), user.userId);
}

// Clients learn that a table has a password from the lock flag; the password itself is not sent.
void RoomService::BroadcastTable(const Table& table) {
  CMD_GR_TableStatus status{};
  status.wTableID = table.id;
  status.cbPlayStatus = table.playing ? 1 : 0;
  status.cbTableLock = table.password.empty() ? 0 : 1;
  Broadcast(MDM_GR_STATUS, SUB_GR_TABLE_STATUS, Raw(status));
}

}  // namespace room
