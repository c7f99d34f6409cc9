// The logon server's services on one listener of a server: device-account logon (2645/1)
// and registration (2645/3), answered by the user data, the server list and the finish (or
// the TV logon notice, or an error with a text); the bank collect (2646/451); the player
// card (2650/3) and the head picture change (2650/1); the lucky wheel's state and draws
// (2648/1, 2648/2); the lucky hand's state, boxes and lost prizes (2649/1 to 2649/3).
//
// Every request is size-checked by the connection layer, copied, and answered by a worker
// thread that owns a store; the connection takes its next frame once the answer is queued.
// Passwords arrive as the client's digest text; the store keeps only a salted slow hash of
// it, and neither a password nor a digest is ever logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/logon/LogonRecords.h"
#include "server/logon/Workers.h"
#include "server/net/Server.h"
#include "server/store/VerifiedDigests.h"

namespace logon {

struct LogonSettings {
  std::string storeUrl;                    // store::OpenStore's URL
  int workers = 2;                         // threads with a store each
  std::string guestPassword = "VMRA2473";  // the password of every device account
  std::string bankPassword = "530217";     // the bank password of device accounts
  bool tvLogonNotice = false;  // a device logon is answered by a notice handing the account back
  std::int64_t startingGold = 1000;      // a new account's purse
  std::int64_t startingBankGold = 5000;  // and its bank
  std::int64_t roomMaxAge = 30;          // seconds a room's heartbeat keeps it in the list
  int wheelFreeDraws = 1;                // lucky wheel draws a day without coupons
  int wheelPaidDraws = 5;                // and for kWheelDrawCost coupons each
};

// What a paid draw of the lucky wheel costs, in coupons (the client counts with this too).
inline constexpr std::int64_t kWheelDrawCost = 50;
// A wheel draw refused because the user did not log on from this address.
inline constexpr std::int32_t kWheelRefused = -1;

// The bank reply codes.
enum BankResultCode : std::int32_t {
  kBankOk = 0,
  kBankBadBankPassword = 1,
  kBankInRoom = 2,
  kBankBadPassword = 3,
  kBankNoAccount = 4,
  kBankNotEnough = 5,
};

class LogonService {
 public:
  // Registers the handlers on `listener` of `server` (the server outlives the service).
  LogonService(srvnet::Server& server, int listener, LogonSettings settings);
  ~LogonService();

  // Opens the workers' stores; false with `error` when the store cannot be opened.
  bool Start(std::string& error);
  // Waits for the jobs queued, then ends the workers (after the loop has stopped).
  void Stop();
  // No request is being answered (loop thread).
  bool Idle() const { return m_nInFlight == 0; }

 private:
  using Reply = std::vector<OutFrame>;
  // Holds the connection, runs `work` on a worker and sends what it returns; an empty
  // answer with `close` set closes the connection instead.
  struct Answer {
    Reply frames;
    bool close = false;
    std::uint32_t loggedOnUser = 0;  // a logon that succeeded: the user for the head rule
  };
  void Offload(srvnet::Connection& connection,
               std::function<Answer(store::IStore& store, const std::string& peer)> work);

  void OnLogon(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size,
               bool registering);
  void OnBank(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnCard(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnChangeHead(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnWheelInfo(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnWheelDraw(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnHandInfo(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  // Box 1-5 (sub 2), or the lost prizes (sub 3, box 0).
  void OnHandTake(srvnet::Connection& connection, std::uint32_t userId, int box);
  // The user logged on last from this connection's address (the rule of the requests that
  // name only a user id and change the account).
  bool LoggedOnFrom(std::uint32_t userId, const srvnet::Connection& connection) const;

  Answer Logon(store::IStore& store, const LogonRequest& request, bool registering,
               const std::string& peer);
  Answer LoggedOn(store::IStore& store, const store::Account& account, const LogonRequest& request,
                  const std::string& peer);
  Answer Bank(store::IStore& store, const BankRequest& request, const std::string& peer);
  Answer WheelDraw(store::IStore& store, std::uint32_t userId, const std::string& peer);
  Answer HandTake(store::IStore& store, std::uint32_t userId, int box, const std::string& peer);

  srvnet::Server& m_Server;
  LogonSettings m_Settings;
  std::string m_strGuestDigest;
  std::string m_strBankDigest;
  store::VerifiedDigests& m_VerifiedDigests = store::ProcessVerifiedDigests();
  Workers m_Workers;
  int m_nInFlight = 0;  // loop thread
  // Who last logged on to each account from which address (loop thread): the head picture
  // change, the wheel draw and the lucky hand's takes name only a user id, so they are taken
  // only from the address of that user's logon.
  std::map<std::uint32_t, std::string> m_LogonAddress;
};

}  // namespace logon
