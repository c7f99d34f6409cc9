// The logon screen: offline play against the two robot seats, or network play with the
// device account ("VM" + device id, the guest password of the deployment settings). A
// failed logon registers the device account; the logon server may instead hand over
// another account (the TV logon notice). When the server reports the logon finished, the
// account is remembered and the game hall opens. While logged on, the server list arrives
// on the same connection and goes to the process-wide server list.
//
// A device account whose registration keeps failing is registered at most
// kMaxRegisterAttempts times per choice of network play; then a one-button box says the
// logon failed and the screen stays.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/facade/SocketVUZ.h"
#include "common/WireRecord.h"

// ---- Wire records of the logon connection ----------------------------------------------

inline constexpr uint16_t MDM_GP_LOGON = 2645;         // client to server
inline constexpr uint16_t SUB_GP_LOGON_ACCOUNTS = 1;
inline constexpr uint16_t SUB_GP_REGISTER_ACCOUNTS = 3;
inline constexpr uint16_t MDM_GP_LOGON_REPLY = 1;      // server to client
inline constexpr uint16_t SUB_GP_LOGON_SUCCESS = 100;
inline constexpr uint16_t SUB_GP_LOGON_ERROR = 101;
inline constexpr uint16_t SUB_GP_LOGON_FINISH = 102;
inline constexpr uint16_t MDM_GP_TV_LOGON = 2647;      // server to client
inline constexpr uint16_t SUB_GP_TV_LOGON_NOTIFY = 1;

inline constexpr uint16_t kDeviceInfoItemKind = 1000;  // tagDataDescribe kind of tagDeviceInfo
inline constexpr size_t kMaxDeviceIdInAccount = 29;    // "VM" + 29 characters + zero = 32

#pragma pack(push, 1)

// Device information item (kind 1000); also appended by the room logon.
struct tagDeviceInfo {
  uint32_t dwDeviceType;  // always 1
  uint32_t dwDeviceID1;   // the three parts of the device id, as numbers
  uint32_t dwDeviceID2;
  uint32_t dwDeviceID3;
};
WIRE_RECORD_SIZE(tagDeviceInfo, 16);

// Logon (sub 1) or registration (sub 3) of an account with the device item.
struct tagLogonRequest {
  char szAccounts[32];
  char szPassword[33];  // digest text
  uint16_t wDataSize;   // 16
  uint16_t wDataType;   // 1000
  tagDeviceInfo DeviceInfo;
};
WIRE_RECORD_SIZE(tagLogonRequest, 85);
WIRE_FIELD_OFFSET(tagLogonRequest, szPassword, 32);
WIRE_FIELD_OFFSET(tagLogonRequest, wDataSize, 65);
WIRE_FIELD_OFFSET(tagLogonRequest, wDataType, 67);
WIRE_FIELD_OFFSET(tagLogonRequest, DeviceInfo, 69);

// Logon or registration of the account of a TV logon notice.
struct tagTVLogonAccount {
  char szAccounts[32];
  char szPassword[33];
};
WIRE_RECORD_SIZE(tagTVLogonAccount, 65);

struct tagTVLogonNotify {
  uint32_t dwRegister;  // 0: log on with this account; else register it
  char szAccounts[32];
  char szPassword[33];  // passed on unchanged
};
WIRE_RECORD_SIZE(tagTVLogonNotify, 69);
WIRE_FIELD_OFFSET(tagTVLogonNotify, szAccounts, 4);
WIRE_FIELD_OFFSET(tagTVLogonNotify, szPassword, 36);

struct tagLogonSuccess {
  uint16_t wFaceID;
  uint8_t cbUserFlag;
  uint8_t cbMemberOrder;
  uint32_t dwUserID;
  uint32_t dwGameID;
  uint32_t dwReserved1;
  char szNickName[32];
  uint32_t dwReserved2;
  uint32_t dwReserved3;
  int32_t lCoupon[3];
  int32_t lGold;
  int32_t lBankGold;
  uint32_t dwExperience;
  uint32_t dwHeadIndex;
};
WIRE_RECORD_SIZE(tagLogonSuccess, 84);
WIRE_FIELD_OFFSET(tagLogonSuccess, dwUserID, 4);
WIRE_FIELD_OFFSET(tagLogonSuccess, szNickName, 16);
WIRE_FIELD_OFFSET(tagLogonSuccess, lCoupon, 56);
WIRE_FIELD_OFFSET(tagLogonSuccess, lGold, 68);
WIRE_FIELD_OFFSET(tagLogonSuccess, dwHeadIndex, 80);

// Followed by a zero-terminated text that the client does not show.
struct tagLogonError {
  int32_t lErrorCode;
};
WIRE_RECORD_SIZE(tagLogonError, 4);

#pragma pack(pop)

// ---- The screen ---------------------------------------------------------------------------

class CLogon : public CNetworkLayer, public CFocusCallBack {
 public:
  static constexpr int kTagOffline = 0;      // menu items
  static constexpr int kTagNetwork = 1;
  static constexpr int kTagMenu = 10;        // children of the screen
  static constexpr int kTagVersion = 11;
  static constexpr int kTagBackground = 12;
  static constexpr int kTagFocusIcon = 13;
  static constexpr int kTagExitBox = 952;
  static constexpr int kTagFailedBox = 953;
  static constexpr int kBoxZOrder = 1000;
  static constexpr int kIconZOrder = 9999;
  static constexpr int kMenuPriority = -130;
  static constexpr int kItemOffline = 1;     // focus items
  static constexpr int kItemNetwork = 2;
  static constexpr int kFocusLayerID = 1;
  static constexpr int kFocusZOrder = 0;
  static constexpr int kLogonPort = 9001;
  static constexpr int kMaxRegisterAttempts = 3;
  static constexpr const char* kVersionText = "v1.5.3";
  static constexpr const char* kButtonSheet = "selectscene/selectscene_Btn.plist";
  static constexpr const char* kMusic = "sound/Backgroundmusic.mp3";

  // A new scene holding a new logon layer (tag kTagLogon).
  static constexpr int kTagLogon = 6100;
  static engine::RefPtr<engine::Scene> scene();
  static engine::RefPtr<CLogon> create();
  ~CLogon() override;

  // ---- Device account ----
  // "VM" + the device id, of which at most the first 29 characters fit the account field.
  static std::string DeviceAccount(const std::string& strDeviceId);
  // {1, part 1, part 2, part 3}: the id cut into thirds (the last takes the remainder),
  // each read as a decimal number like atoi (leading digits, 0 if none).
  static tagDeviceInfo DeviceInfo(const std::string& strDeviceId);
  // The 85-byte request: the account, the digest text of the password and the device item.
  static tagLogonRequest BuildLogonRequest(const std::string& strAccounts, const std::string& strPassword,
                                           const std::string& strDeviceId);

  // ---- Requests ----
  // The connect step to the logon server: closes an open connection, this screen becomes
  // the handler, connects on port 9001.
  void ConnectServer();
  // Logs on with the device account (a fresh connection).
  void SendLogonPacket();
  // Registers an account with the device item (a fresh connection).
  void SendRegPacket(std::string strAccounts, std::string strPassword);

  // ---- Network events ----
  // Takes the loading layer down, then main 1 (logon replies), main 2 (server list) and
  // main 2647 (TV logon notice) go to their handlers; everything else is ignored. True.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID, unsigned short wSubCmdID,
                            void* pData, unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // Each returns false, changing nothing, for a record of the wrong size or another sub.
  bool OnSocketMainLogon(unsigned short wSubCmdID, void* pData, unsigned short wDataSize);
  bool OnSocketMainServerList(unsigned short wSubCmdID, void* pData, unsigned short wDataSize);
  bool OnSocketTVLogon(unsigned short wSubCmdID, void* pData, unsigned short wDataSize);

  // The exit box's confirm: detaches from the connection, closes it, ends the program.
  void OnExitGameOK();

  // Worker-thread body: works out the network line and returns.
  static void* ThreadFunFindIP(void* pParam);
  // Workers still running (tests wait for none before changing the settings).
  static int RunningNetworkProbes() { return s_nRunningProbes.load(); }

  // ---- Screen ----
  // Detaches from the connection and the focus model, releases textures and the sheet.
  void onExit() override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int code) override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // ---- What the screen shows ----
  engine::MenuItem* GetOfflineButton() const { return m_pOffline; }
  engine::MenuItem* GetNetworkButton() const { return m_pNetwork; }
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  const std::string& GetAccounts() const { return m_strAccounts; }
  int GetRegisterAttempts() const { return m_nRegisterAttempts; }

 private:
  CLogon();
  void Build();
  void InitSettings();
  void BuildFocus();
  // Removes the screen's focus layer if it is still in the focus model.
  void DropFocusLayer();
  void menuOfflineCallback(engine::Object* sender);
  void menuNetworkCallback(engine::Object* sender);
  // Loading layer, then offline play or network play.
  void Choose(int nItem);
  void StartOffline();
  void ShowLoading();
  void HideLoading();
  // The bounded registration of the device account after a failed logon.
  void RegisterDeviceAccount();
  void ShowLogonFailed();
  // Remembers the account and the obfuscated password in the settings store.
  static void StoreAccount(const std::string& strAccounts, const std::string& strPassword);

  engine::MenuItem* m_pOffline = nullptr;  // children, owned by the tree
  engine::MenuItem* m_pNetwork = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
  std::string m_strAccounts;  // the logon under way
  std::string m_strPassword;
  int m_nRegisterAttempts = 0;  // registrations since network play was chosen

  inline static std::atomic<int> s_nRunningProbes{0};
};
