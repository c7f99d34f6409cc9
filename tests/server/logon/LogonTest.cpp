// The logon services on real loopback sockets against a real SQLite file and a real
// PostgreSQL server: registration and logon of a device account with the reply in the
// client's order, the refusals with their codes and texts, the TV logon notice, the bank
// collect's result codes, the player card and the head picture change, the lucky wheel and the
// lucky hand, and a log that never shows a password or digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/logon/LogonRecords.h"
#include "server/logon/LogonService.h"
#include "server/net/ServerLog.h"
#include "tests/server/logon/StoreUrl.h"
#include "tests/server/net/ServerRunner.h"
#include "tests/server/net/TestClient.h"

namespace {

using srvtest::Reply;
using srvtest::TestClient;

// Sent as the logon password of the device accounts the tests register. With another digest the
// registration of VM3 is refused with kErrorGuestPassword, and TearDown searches the log for this
// value.
const std::string kGuestDigest = "3ce183c06ee60143556b8509991e3aa5";  // of "VMRA2473"
// No test sets a bank password, so the collects that succeed rely on a newly registered account
// accepting this digest.
const std::string kBankDigest = logon::DigestOf("530217");

// Cuts or zero-pads the text to exactly `width` bytes, as the wire's fixed fields need. A
// 32-character digest in a 33-byte field keeps one closing zero, while a 32-character name in a
// 32-byte field has none.
std::string Field(const std::string& text, std::size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}
// Copies the record's memory as it lies, so T must be a plain struct without pointers or owning
// members, laid out as the wire expects it.
template <typename T>
std::string Bytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
// A payload of the wrong size is a test failure but not a stop. The copy takes the smaller of the
// two sizes, so it never reads past the payload, and fields a short payload does not reach stay
// zero.
template <typename T>
T As(const std::string& payload) {
  T record{};
  EXPECT_EQ(payload.size(), sizeof record);
  std::memcpy(&record, payload.data(), std::min(payload.size(), sizeof record));
  return record;
}
// The long logon record: 32 + 33 + 4 + 4 + 12 = 85 bytes. The explicit lengths of 4 are needed
// because the literals hold zero bytes, at which a string built from the bare literal would end.
std::string LogonRecord(const std::string& account, const std::string& digest) {
  return Field(account, 32) + Field(digest, 33) + std::string("\x10\x00\xe8\x03", 4) +
         std::string("\x01\0\0\0", 4) + std::string(12, '\x07');
}
// The short form of the logon record, 32 + 33 = 65 bytes, with the same two leading fields as the
// long one. The server takes both lengths for the same sub command.
std::string TVRecord(const std::string& account, const std::string& digest) {
  return Field(account, 32) + Field(digest, 33);
}
// The record starts zeroed and the copies bring no terminator of their own, so the bytes after
// each text are the zeros set here. Each text must fit its array, because its own length decides
// how much is copied.
std::string BankRecord(const std::string& account, const std::string& digest,
                       const std::string& bankDigest, std::int32_t amount) {
  tagBankRequest r{};
  std::memcpy(r.szAccounts, account.data(), account.size());
  std::memcpy(r.szPassword, digest.data(), digest.size());
  std::memcpy(r.szBankPassword, bankDigest.data(), bankDigest.size());
  r.lAmount = amount;
  return Bytes(r);
}

// Runs each test against the store named by the parameter. The test's own store handle and the
// service open the same URL, so a test can seed rows before StartServer, send requests over a
// socket, and then check in the store what the service really wrote. Log lines are collected for
// the whole run and checked at the end.
class LogonTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A missing store URL skips the test only when no PostgreSQL programs are found on the machine.
  // Where they are found, an empty URL is a failure, so a broken database setup does not pass as a
  // skip.
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    std::string error;
    url = srvtest::TestStoreUrl(GetParam(), folder, error);
    if (url.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << error;
    ASSERT_FALSE(url.empty()) << error;
    store = store::OpenStore(url, error);
    ASSERT_TRUE(store) << error;
    // The sink holds a pointer to this fixture, so it has to be taken out again before the fixture
    // goes. It locks because lines can arrive while the test body is running.
    srvnet::SetLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      log.push_back(line);
    });
  }
  // Googletest calls this even when SetUp failed or skipped, hence the null checks. The runner and
  // the service stop first and the sink is removed next, so lines logged during the shutdown are
  // still collected and nothing is added while the log is read.
  void TearDown() override {
    if (runner) runner->Stop();
    if (service) service->Stop();
    srvnet::SetLogSink(nullptr);
    std::lock_guard<std::mutex> lock(logMutex);
    // Tested before the searches below, so the log is printed for failures from the test body and
    // not for a leak found here, which prints its own line.
    if (HasFailure()) {
      for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
    }
    for (const std::string& line : log) {
      EXPECT_EQ(line.find(kGuestDigest), std::string::npos) << line;
      EXPECT_EQ(line.find("VMRA2473"), std::string::npos) << line;
      EXPECT_EQ(line.find(kBankDigest), std::string::npos) << line;
    }
  }
  // The listener comes first, to learn the port and give the service its server; the service is
  // started before the runner. The settings are a copy, so the store URL can be filled in whatever
  // the test passed. An ASSERT here leaves only this function, not the test that called it.
  void StartServer(logon::LogonSettings settings = logon::LogonSettings()) {
    runner = std::make_unique<srvtest::ServerRunner>();
    port = runner->Listen();
    settings.storeUrl = url;
    service = std::make_unique<logon::LogonService>(runner->Server(), 0, settings);
    std::string error;
    ASSERT_TRUE(service->Start(error)) << error;
    runner->Start();
  }
  // The frames of one answer, up to the finish, an error or a TV logon notice.
  static std::vector<Reply> Answer(TestClient& client) {
    // Whatever arrived is returned when ReadFrame reports anything but a frame, so an empty result
    // means that no answer came.
    std::vector<Reply> frames;
    Reply reply;
    while (client.ReadFrame(reply) == TestClient::Read::kFrame) {
      frames.push_back(reply);
      if (reply.main == MDM_GP_TV_LOGON) break;
      // Success opens a logon answer and the list frames follow it, so it is the one logon reply
      // that must not end the loop. The error (1/101) and the finish (1/102) both do.
      if (reply.main == MDM_GP_LOGON_REPLY && reply.sub != SUB_GP_LOGON_SUCCESS) break;
    }
    return frames;
  }
  // Each request has a connection of its own. `source` is the local address to connect from, which
  // matters for requests the server accepts only from the address of the user's logon.
  std::vector<Reply> Request(std::uint16_t main, std::uint16_t sub, const std::string& record,
                             const char* source = nullptr) {
    TestClient client(port, source);
    EXPECT_TRUE(client.Send(main, sub, record));
    return Answer(client);
  }
  // Gives -1 when the answer is not exactly one error frame and -2 when its payload is malformed;
  // `text` is left alone in both cases. The payload is a 4-byte code, the text and a zero, so the
  // text has size - 5 bytes and a 5-byte payload means an empty text.
  static std::int32_t ErrorCode(const std::vector<Reply>& frames, std::string* text = nullptr) {
    if (frames.size() != 1 || frames[0].main != 1 || frames[0].sub != 101) return -1;
    const std::string& p = frames[0].payload;
    if (p.size() < 5 || p.back() != '\0') return -2;  // the text is zero-terminated
    if (text) *text = logon::FromWire(p.substr(4, p.size() - 5));
    std::int32_t code;
    std::memcpy(&code, p.data(), 4);
    return code;
  }
  // A reply with too short a payload comes back with zeros, and 0 is also the code of a successful
  // collect. The failures recorded on the way are what tell the two apart.
  tagBankResult Collect(const std::string& account, const std::string& digest,
                        const std::string& bankDigest, std::int32_t amount) {
    TestClient client(port);
    Reply reply;
    EXPECT_TRUE(client.Call(MDM_GP_BANK, SUB_GP_BANK_TAKE,
                            BankRecord(account, digest, bankDigest, amount), reply));
    EXPECT_EQ(reply.main, MDM_GP_BANK);
    EXPECT_EQ(reply.sub, SUB_GP_BANK_RESULT);
    return As<tagBankResult>(reply.payload);
  }
  // Returns the new user's id, or 0 when the registration was refused or not answered. Callers
  // assert that it is not 0 before they use it.
  std::uint32_t RegisterDevice(const std::string& account) {
    std::vector<Reply> frames =
        Request(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord(account, kGuestDigest));
    if (frames.empty() || frames[0].sub != SUB_GP_LOGON_SUCCESS) return 0;
    return As<tagLogonSuccess>(frames[0].payload).dwUserID;
  }

  // Members are destroyed in reverse order, so the order here counts: the service goes before the
  // runner whose server it was given, and the folder goes last, after the store that may have its
  // file in it.
  ddztest::TempFolder folder;
  std::string url;
  std::unique_ptr<store::IStore> store;
  std::unique_ptr<srvtest::ServerRunner> runner;
  std::unique_ptr<logon::LogonService> service;
  std::uint16_t port = 0;
  std::mutex logMutex;
  std::vector<std::string> log;
};

// Three rooms are seeded and only 101 may be listed. The answer then has seven frames: user data,
// types, kinds, stations, one room message, the end of the list and the finish.
TEST_P(LogonTest, DeviceAccountRegistersAndLogsOnWithTheReplyInTheClientsOrder) {
  const std::int64_t now = std::time(nullptr);
  store::Room room;
  room.serverId = 101;
  room.kindId = 333;
  room.name = "新手场";
  room.address = "127.0.0.1";
  room.port = 9100;
  room.genre = 1;
  room.minEnterScore = 100;
  room.onlineCount = 7;
  room.heartbeatAt = now;
  ASSERT_EQ(store->upsertRoom(room), store::Outcome::Ok);
  store::Room other = room;  // another game's room is not listed
  other.serverId = 102;
  other.kindId = 334;
  ASSERT_EQ(store->upsertRoom(other), store::Outcome::Ok);
  store::Room stale = room;  // nor one whose heartbeat stopped
  stale.serverId = 103;
  stale.heartbeatAt = now - 3600;
  ASSERT_EQ(store->upsertRoom(stale), store::Outcome::Ok);
  StartServer();

  // Not registered yet: the logon fails with a code and a text.
  std::string text;
  EXPECT_EQ(ErrorCode(Request(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                              LogonRecord("VM123456789012345", kGuestDigest)),
                      &text),
            logon::kErrorNoAccount);
  EXPECT_EQ(text, "帐号不存在");

  // Registration, then logons, each answered by user data, the list and the finish.
  for (std::uint16_t sub :
       {SUB_GP_REGISTER_ACCOUNTS, SUB_GP_LOGON_ACCOUNTS, SUB_GP_LOGON_ACCOUNTS}) {
    SCOPED_TRACE(sub);
    std::vector<Reply> frames =
        Request(MDM_GP_LOGON, sub, LogonRecord("VM123456789012345", kGuestDigest));
    ASSERT_EQ(frames.size(), 7u);
    const std::vector<std::pair<int, int>> order = {{1, 100}, {2, 100}, {2, 101}, {2, 102},
                                                    {2, 103}, {2, 104}, {1, 102}};
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(std::make_pair(int(frames[i].main), int(frames[i].sub)), order[i]) << i;
    }
    // From here on the indexes are one lower than in `order`: the room message moves from 4 to 3,
    // and the two empty closing frames are 4 and 5.
    frames.erase(frames.begin() + 3);  // the empty station list
    const auto user = As<tagLogonSuccess>(frames[0].payload);
    EXPECT_NE(user.dwUserID, 0u);
    EXPECT_NE(user.dwGameID, 0u);
    // The registration and both logons expect the same balances, so a logon that granted the
    // starting coins again would fail on a later pass.
    EXPECT_EQ(user.lGold, 1000);
    EXPECT_EQ(user.lBankGold, 5000);
    EXPECT_EQ(user.wFaceID, 1);
    EXPECT_EQ(user.dwHeadIndex, 1u);
    EXPECT_STREQ(user.szNickName, "VM123456789012345");
    const auto kind = As<tagGameKind>(frames[2].payload);
    EXPECT_EQ(kind.wKindID, 333);
    EXPECT_EQ(kind.wTypeID, As<tagGameType>(frames[1].payload).wTypeID);
    // The stale room is of the same kind and also carries 7 players, so 14 here would mean that
    // its players were counted though it is not listed.
    EXPECT_EQ(kind.dwOnLineCount, 7u);
    EXPECT_EQ(logon::FromWire(kind.szKindName), "斗地主");
    const auto server = As<tagGameServer>(frames[3].payload);  // the one fresh room of kind 333
    EXPECT_EQ(server.wServerID, 101);
    EXPECT_EQ(server.wKindID, 333);
    EXPECT_EQ(server.wStationID, 0);
    EXPECT_EQ(server.wServerPort, 9100);
    EXPECT_EQ(server.dwServerAddr, 0x0100007Fu);  // 127.0.0.1 in network byte order
    EXPECT_EQ(server.dwOnLineCount, 7u);
    EXPECT_EQ(server.cbRoomGenre, 1);
    EXPECT_EQ(server.lMinEnterGold, 100);
    EXPECT_EQ(logon::FromWire(server.szServerName), "新手场");
    EXPECT_TRUE(frames[4].payload.empty());  // the end of the list and the finish
    EXPECT_TRUE(frames[5].payload.empty());
  }

  // The store keeps a salted slow hash of the digest, never the digest itself.
  const auto account = store->findAccount("VM123456789012345");
  ASSERT_TRUE(account);
  const auto hash = store->passwordHash(account->userId);
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->find(kGuestDigest), std::string::npos);
  // The search above would also pass for an unrelated string; this shows that what is stored still
  // accepts the right digest.
  EXPECT_TRUE(store::VerifyPasswordDigest(*hash, kGuestDigest));
}

// A thousand rooms take ten room messages (a frame holds 102) and 80 KB of answer, which the
// default limit of unwritten bytes holds.
TEST_P(LogonTest, ALargeServerListArrivesWholeUnderTheDefaultLimits) {
  store::Room room;
  room.kindId = 333;
  room.address = "10.0.0.1";
  room.port = 9100;
  room.heartbeatAt = std::time(nullptr);
  for (std::uint16_t id = 1; id <= 1000; ++id) {
    room.serverId = id;
    room.name = "room " + std::to_string(id);
    // One player in each room makes the kind's online count equal to the number of rooms, so the
    // sum checked at the end also shows that no room was left out of it.
    room.onlineCount = 1;
    ASSERT_EQ(store->upsertRoom(room), store::Outcome::Ok);
  }
  StartServer();
  const std::vector<Reply> frames =
      Request(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord("VM1000", kGuestDigest));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().sub, SUB_GP_LOGON_FINISH);
  std::size_t rooms = 0, messages = 0;
  for (const Reply& frame : frames) {
    if (frame.main != MDM_GP_SERVER_LIST || frame.sub != SUB_GP_LIST_SERVER) continue;
    // A room record must not be split over two messages, since the client reads each payload as
    // whole records.
    EXPECT_EQ(frame.payload.size() % sizeof(tagGameServer), 0u);
    rooms += frame.payload.size() / sizeof(tagGameServer);
    ++messages;
  }
  EXPECT_EQ(rooms, 1000u);
  // Nine full messages carry 9 x 102 = 918 rooms and the tenth carries the remaining 82.
  EXPECT_EQ(messages, 10u);
  EXPECT_EQ(As<tagGameKind>(frames[2].payload).dwOnLineCount, 1000u);
}

TEST_P(LogonTest, RefusalsAnswerWithTheirCodeAndBadRecordsClose) {
  StartServer();
  ASSERT_NE(RegisterDevice("VM1"), 0u);
  const std::string other = logon::DigestOf("other");
  struct Case {
    const char* name;
    std::uint16_t sub;
    std::string record;
    std::int32_t code;
  };
  // Wrong passwords are tried in both record lengths, to show that both reach the same check. The
  // last row has a taken name and also a digest that is not the guest one; the taken name is the
  // expected answer.
  const std::vector<Case> cases = {
      {"wrong password", SUB_GP_LOGON_ACCOUNTS, LogonRecord("VM1", other), logon::kErrorPassword},
      {"wrong password, 65 bytes", SUB_GP_LOGON_ACCOUNTS, TVRecord("VM1", other),
       logon::kErrorPassword},
      {"unknown account", SUB_GP_LOGON_ACCOUNTS, TVRecord("VM2", kGuestDigest),
       logon::kErrorNoAccount},
      {"no account name", SUB_GP_LOGON_ACCOUNTS, LogonRecord("", kGuestDigest),
       logon::kErrorBadRequest},
      {"device registration without the guest password", SUB_GP_REGISTER_ACCOUNTS,
       LogonRecord("VM3", other), logon::kErrorGuestPassword},
      {"registration of a taken name", SUB_GP_REGISTER_ACCOUNTS, TVRecord("VM1", other),
       logon::kErrorAccountTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorCode(Request(MDM_GP_LOGON, c.sub, c.record)), c.code);
  }
  // A refused registration must not leave an account behind.
  EXPECT_FALSE(store->findAccount("VM3"));

  // A 32-byte account name without its zero is read up to the field's end.
  const std::string longName(32, 'A');
  // An answer of "no account" shows that the record was accepted and looked up, not dropped as
  // malformed.
  EXPECT_EQ(ErrorCode(Request(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, LogonRecord(longName, other))),
            logon::kErrorNoAccount);

  // Records one byte short or long are not answered: the connection closes.
  for (std::size_t size : {64, 66, 84, 86}) {
    // The sizes lie one byte either side of the two valid lengths, 65 and 85. The first three are
    // cut from the 85-byte record; for 86 the whole record is taken and one zero is added.
    SCOPED_TRACE(size);
    TestClient client(port);
    client.Send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                LogonRecord("VM1", kGuestDigest).substr(0, std::min<std::size_t>(size, 85)) +
                    std::string(size > 85 ? 1 : 0, '\0'));
    EXPECT_TRUE(client.WaitClosed());
  }
  for (auto [main, sub, size] : {std::tuple<int, int, std::size_t>{2646, 451, 103},
                                 {2646, 451, 105},
                                 {2650, 3, 7},
                                 {2650, 3, 9},
                                 {2650, 1, 9}}) {
    // The sizes 103 and 105 surround 104, and 7 and 9 surround 8; the last command is tried only
    // with nine bytes. The contents are all zeros, so the length alone is wrong.
    TestClient client(port);
    client.Send(static_cast<std::uint16_t>(main), static_cast<std::uint16_t>(sub),
                std::string(size, '\0'));
    EXPECT_TRUE(client.WaitClosed()) << main << "/" << sub << " " << size;
  }
}

// With the notice on, the registration is answered by a single frame and no list. The password
// field of that frame is sent back as it came, so the test shows that what the server hands out is
// enough to log on with.
TEST_P(LogonTest, TVLogonNoticeHandsTheAccountBackWhenOn) {
  logon::LogonSettings settings;
  settings.tvLogonNotice = true;
  StartServer(settings);
  std::vector<Reply> frames =
      Request(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord("VM9", kGuestDigest));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].main, MDM_GP_TV_LOGON);
  EXPECT_EQ(frames[0].sub, SUB_GP_TV_LOGON_NOTIFY);
  const auto notice = As<tagTVLogonNotify>(frames[0].payload);
  EXPECT_EQ(notice.dwRegister, 0u);
  EXPECT_STREQ(notice.szAccounts, "VM9");
  // The client logs on with the account and password field of the notice, 65 bytes.
  frames =
      Request(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, TVRecord(notice.szAccounts, notice.szPassword));
  ASSERT_EQ(frames.size(), 6u);  // no rooms: no room message
  EXPECT_EQ(frames.front().sub, SUB_GP_LOGON_SUCCESS);
  EXPECT_EQ(frames.back().sub, SUB_GP_LOGON_FINISH);
}

TEST_P(LogonTest, BankCollectAnswersEachResultCode) {
  StartServer();
  ASSERT_NE(RegisterDevice("VM5"), 0u);
  const std::string wrong = logon::DigestOf("wrong");
  struct Case {
    const char* name;
    std::string account, digest, bankDigest;
    std::int32_t amount;
    std::int32_t code, bank, gold;
  };
  // The rows run in order on one account, so each starts from the balances the last one left.
  // Refusals leave 5000 and 1000; taking 1500 gives 3500 and 2500, and the remaining 3500 gives 0
  // and 6000. Without a valid account and logon password the reply shows zeros, while a wrong bank
  // password still shows the balances.
  const std::vector<Case> cases = {
      {"wrong bank password", "VM5", kGuestDigest, wrong, 5000, 1, 5000, 1000},
      {"wrong logon password", "VM5", wrong, kBankDigest, 5000, 3, 0, 0},
      {"no such account", "VM6", kGuestDigest, kBankDigest, 5000, 4, 0, 0},
      {"more than the bank", "VM5", kGuestDigest, kBankDigest, 5001, 5, 5000, 1000},
      {"a negative amount", "VM5", kGuestDigest, kBankDigest, -100, 5, 5000, 1000},
      {"nothing", "VM5", kGuestDigest, kBankDigest, 0, 5, 5000, 1000},
      {"part of the bank", "VM5", kGuestDigest, kBankDigest, 1500, 0, 3500, 2500},
      {"the rest", "VM5", kGuestDigest, kBankDigest, 3500, 0, 0, 6000},
      {"an empty bank", "VM5", kGuestDigest, kBankDigest, 1, 5, 0, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tagBankResult result = Collect(c.account, c.digest, c.bankDigest, c.amount);
    EXPECT_EQ(result.lResultCode, c.code);
    EXPECT_EQ(result.lBankGold, c.bank);
    EXPECT_EQ(result.lGold, c.gold);
  }
  const auto account = store->findAccount("VM5");
  ASSERT_TRUE(account);
  // Read from the store and not from a reply, so the collects are shown to have been saved. The
  // total is still 5000 + 1000.
  EXPECT_EQ(account->gold, 6000);
  EXPECT_EQ(account->bankGold, 0);
}

TEST_P(LogonTest, PlayerCardAndHeadPicture) {
  StartServer();
  const std::uint32_t user = RegisterDevice("VM7");
  ASSERT_NE(user, 0u);
  auto card = [&](std::uint32_t userId) {
    CMD_GP_IdCardQuery query{333, 0, userId};
    TestClient client(port);
    Reply reply;
    EXPECT_TRUE(client.Call(MDM_GP_ID_CARD, SUB_GP_ID_CARD, Bytes(query), reply));
    EXPECT_EQ(reply.sub, SUB_GP_ID_CARD);
    return As<CMD_GP_IdCardResult>(reply.payload);
  };
  CMD_GP_IdCardResult result = card(user);
  EXPECT_EQ(result.lWinCount, 0);
  EXPECT_EQ(result.lLoseCount, 0);
  EXPECT_EQ(result.lScore, 1000);
  // An id that no account has is answered with -1 in both counts, which sets it apart from a new
  // player's zeros.
  result = card(user + 1000);
  EXPECT_EQ(result.lWinCount, -1);
  EXPECT_EQ(result.lLoseCount, -1);

  // The change is sent on a connection of its own with no answer; the next card query on
  // that connection shows the change has been made.
  auto changeHead = [&](std::uint32_t head, const char* source) {
    TestClient client(port, source);
    CMD_GP_ChangeHead change{user, head};
    client.Send(MDM_GP_ID_CARD, SUB_GP_CHANGE_HEAD, Bytes(change));
    CMD_GP_IdCardQuery query{333, 0, user};
    Reply reply;
    // The result is that of the query: true means the connection stayed open, whether the change
    // was made or ignored, and false means the server closed it over the change. Callers read the
    // store to tell made from ignored.
    return client.Call(MDM_GP_ID_CARD, SUB_GP_ID_CARD, Bytes(query), reply);
  };
  EXPECT_TRUE(changeHead(4, nullptr));
  EXPECT_EQ(store->findAccountById(user)->faceId, 4);
  // Not from the address the user logged on from: ignored.
  EXPECT_TRUE(changeHead(2, "127.0.0.2"));
  EXPECT_EQ(store->findAccountById(user)->faceId, 4);
  // Head pictures 1-5 only: anything else closes the connection.
  for (std::uint32_t head : {0u, 6u, 0xFFFFFFFFu}) EXPECT_FALSE(changeHead(head, nullptr)) << head;
  EXPECT_EQ(store->findAccountById(user)->faceId, 4);
  // The next logon shows the new face.
  std::vector<Reply> frames =
      Request(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, LogonRecord("VM7", kGuestDigest));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(As<tagLogonSuccess>(frames[0].payload).dwHeadIndex, 4u);
}

TEST_P(LogonTest, LuckyWheelCountsDrawsAndCreditsThePrize) {
  logon::LogonSettings settings;
  settings.wheelFreeDraws = 1;
  settings.wheelPaidDraws = 2;
  StartServer(settings);
  const std::uint32_t user = RegisterDevice("VM8");
  ASSERT_NE(user, 0u);
  const std::string request = Bytes(tagLuckUserRequest{user});
  // Takes the whole record, so that an unknown user's id can be asked for too.
  auto info = [&](const std::string& record) {
    TestClient client(port);
    Reply reply;
    EXPECT_TRUE(client.Call(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, record, reply));
    return As<tagLuckTurnInfo>(reply.payload);
  };
  auto draw = [&](const char* source = nullptr) {
    TestClient client(port, source);
    Reply reply;
    EXPECT_TRUE(client.Call(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, request, reply));
    EXPECT_EQ(reply.sub, SUB_GP_LUCK_TURN_DRAW);
    return As<tagLuckTurnResult>(reply.payload);
  };

  tagLuckTurnInfo state = info(request);
  EXPECT_EQ(state.lResultCode, 0);
  EXPECT_EQ(state.nFreeCount, 1);
  EXPECT_EQ(state.nPayCount, 2);
  // These are the two kinds expectCredited can account for: 2 is paid into the bank and 3 in
  // coupons. A value above zero makes each prize visible in a balance.
  for (const tagLuckTurnPrizeItem& prize : state.PrizeItem) {
    EXPECT_TRUE(prize.nPrizeKind == 2 || prize.nPrizeKind == 3);
    EXPECT_GT(prize.lPrizeValue, 0);
  }
  EXPECT_EQ(info(Bytes(tagLuckUserRequest{user + 99})).lResultCode, logon::kWheelRefused);

  // Draws that change the account only from the address the user logged on from.
  EXPECT_EQ(draw("127.0.0.2").lResultCode, logon::kWheelRefused);
  // The refused draw must not have used up the free one.
  EXPECT_EQ(info(request).nFreeCount, 1);

  // Each draw shows eight different prizes and credits the one behind the slot won.
  auto expectCredited = [&](const tagLuckTurnResult& result, const store::Account& before,
                            std::int64_t paid) {
    ASSERT_EQ(result.lResultCode, 0);
    std::vector<int> seen;
    for (int number : result.nSlotPrize) {
      EXPECT_GE(number, 1);
      EXPECT_LE(number, 29);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), number), 0);
      seen.push_back(number);
    }
    ASSERT_GE(result.nWinSlot, 0);
    ASSERT_LE(result.nWinSlot, 7);
    // Prize numbers count from 1 and the list from 0, while the winning slot counts from 0. If
    // slot 3 wins and shows number 12, the prize is PrizeItem[11].
    const tagLuckTurnPrizeItem& won = state.PrizeItem[result.nSlotPrize[result.nWinSlot] - 1];
    const auto after = store->findAccountById(user);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bankGold - before.bankGold, won.nPrizeKind == 2 ? won.lPrizeValue : 0);
    // The price and a coupon prize fall on the same balance. A paid draw that wins 20 coupons
    // changes it by 20 - 50 = -30, and one that wins coins by -50.
    EXPECT_EQ(after->coupons - before.coupons, (won.nPrizeKind == 3 ? won.lPrizeValue : 0) - paid);
  };
  store::Account before = *store->findAccountById(user);
  expectCredited(draw(), before, 0);  // the free one
  EXPECT_EQ(info(request).nFreeCount, 0);

  // Paid draws need 50 coupons.
  store::Account topped;
  // Takes away whatever the balance is now, not a fixed sum, because the free draw may have won
  // coupons.
  ASSERT_EQ(store->adjustBalances(user, 0, 0, -store->findAccountById(user)->coupons, topped),
            store::Outcome::Ok);
  EXPECT_EQ(draw().lResultCode, kLuckTurnNoCoupons);
  EXPECT_EQ(info(request).nPayCount, 2);
  // Two draws cost 100, so at least 400 coupons are left afterwards and the last refusal can only
  // come from the number of draws.
  ASSERT_EQ(store->adjustBalances(user, 0, 0, 500, topped), store::Outcome::Ok);
  for (int i = 0; i < 2; ++i) {
    // Read again before each draw, because the draw before it changed the balances.
    before = *store->findAccountById(user);
    expectCredited(draw(), before, 50);
  }
  EXPECT_EQ(info(request).nPayCount, 0);
  EXPECT_EQ(draw().lResultCode, kLuckTurnNoDraws);

  // Records of another size close the connection.
  for (std::size_t size : {3, 5}) {
    TestClient client(port);
    client.Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, std::string(size, '\0'));
    EXPECT_TRUE(client.WaitClosed()) << size;
  }
}

TEST_P(LogonTest, LuckyHandOpensBoxesByTheDaysGamesAndOffersMissedOnesAgain) {
  StartServer();
  const std::uint32_t user = RegisterDevice("VM9");
  ASSERT_NE(user, 0u);
  const std::string request = Bytes(tagLuckUserRequest{user});
  auto info = [&] {
    TestClient client(port);
    Reply reply;
    EXPECT_TRUE(client.Call(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, request, reply));
    return As<tagLuckHandInfo>(reply.payload);
  };
  // A take answered by its prize, or by a close (false) when it is refused.
  auto take = [&](std::uint16_t sub, const std::string& record, tagLuckHandPrize& prize,
                  const char* source = nullptr) {
    TestClient client(port, source);
    Reply reply;
    // A refused take is answered by closing the connection, so a failed call is the refusal itself
    // and not a test failure. `prize` then keeps its old value.
    if (!client.Call(MDM_GP_LUCK_HAND, sub, record, reply)) return false;
    EXPECT_EQ(reply.sub, sub);
    prize = As<tagLuckHandPrize>(reply.payload);
    return true;
  };
  auto box = [&](std::int32_t k) { return Bytes(tagLuckHandTake{user, k}); };
  auto bank = [&] { return store->findAccountById(user)->bankGold; };

  tagLuckHandInfo state = info();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.cbPrizeState), 5),
            std::string(5, '\0'));
  EXPECT_EQ(state.lLostGold, 0);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(state.PrizeList[k - 1].nPrizeKind, 6);
    EXPECT_EQ(state.PrizeList[k - 1].lValue[0], logon::HandBoxGold(k));
  }
  // Four games today, one won: boxes 1 and 2 are ready.
  for (int score : {10, -10, -5, -5}) {
    store::GameRecord game;
    // Only the first seat belongs to the user; user 0 in the other two stands for no account. The
    // scores 10, -10, -5 and -5 give four games with one win, which are the two duty counts
    // expected below.
    game.seats = {{user, score, false}, {0, 0, false}, {0, 0, false}};
    ASSERT_EQ(store->recordGame(game), store::Outcome::Ok);
  }
  state = info();
  EXPECT_EQ(state.wDutyCount[0], 4);
  EXPECT_EQ(state.wDutyCount[1], 1);
  const std::uint8_t ready[5] = {1, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(state.cbPrizeState, ready, 5), 0);

  tagLuckHandPrize prize{};
  // Taken before the first attempt, so all later sums also cover the refused takes: any coin they
  // paid would show.
  const std::int64_t before = bank();
  EXPECT_FALSE(take(SUB_GP_LUCK_HAND_TAKE, box(1), prize, "127.0.0.2"));  // not the logon's address
  // Two takes of one box at once: one prize, paid once.
  {
    // Both requests are sent before either answer is read, so the second does not wait for the
    // first to finish. Either one may win; the test asks only that exactly one gets a frame and
    // the other none.
    TestClient first(port), second(port);
    ASSERT_TRUE(first.Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, box(1)));
    ASSERT_TRUE(second.Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, box(1)));
    Reply a, b;
    const bool gotA = first.ReadFrame(a) == TestClient::Read::kFrame;
    const bool gotB = second.ReadFrame(b) == TestClient::Read::kFrame;
    ASSERT_NE(gotA, gotB);
    prize = As<tagLuckHandPrize>(gotA ? a.payload : b.payload);
  }
  EXPECT_EQ(prize.nBoxIndex, 1);
  EXPECT_EQ(prize.lGoldValue, logon::HandBoxGold(1));
  EXPECT_EQ(bank(), before + logon::HandBoxGold(1));
  // Box 1 is already taken, box 3 is not ready, and 0, 6 and -1 lie outside the range 1 to 5.
  for (std::int32_t k : {1, 3, 0, 6, -1})
    EXPECT_FALSE(take(SUB_GP_LUCK_HAND_TAKE, box(k), prize)) << k;
  EXPECT_EQ(bank(), before + logon::HandBoxGold(1));
  EXPECT_EQ(info().cbPrizeState[0], kLuckBoxTaken);

  // The day ends with box 2 ready and not taken: the next day offers its coins again.
  logon::HandState yesterday;
  // Days are counted as whole 86400-second steps since the epoch, so this is the day before the
  // current one. With playedBefore at 0 the four recorded games count as that day's, which makes
  // boxes 1 and 2 ready; box 1 is marked taken, so only box 2 was missed.
  yesterday.day = std::time(nullptr) / 86400 - 1;
  yesterday.playedBefore = 0;
  yesterday.taken[0] = 1;
  const std::string bytes = logon::EncodeHand(yesterday);
  // Replaces the state the service saved under the same key, so the next request finds a day that
  // has ended without the test having to wait for one.
  ASSERT_EQ(
      store->putActivityState(user, "hand", std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
      store::Outcome::Ok);
  state = info();
  EXPECT_EQ(state.lLostGold, logon::HandBoxGold(2));
  EXPECT_EQ(state.wDutyCount[0], 0);  // a new day counts from now
  ASSERT_TRUE(take(SUB_GP_LUCK_HAND_LOST, request, prize));
  EXPECT_EQ(prize.lGoldValue, logon::HandBoxGold(2));
  EXPECT_EQ(bank(), before + logon::HandBoxGold(1) + logon::HandBoxGold(2));
  // Missed coins are paid once; after the take nothing is left to offer.
  EXPECT_EQ(info().lLostGold, 0);
}

// Runs every test of the fixture once for each store kind, with the kind as the parameter SetUp
// turns into a URL.
INSTANTIATE_TEST_SUITE_P(Stores, LogonTest, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);

}  // namespace
