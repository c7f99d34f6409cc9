// The logon screen: offline play against the two robot seats, or network play with the
// device account ("VM" + device id, the guest password of the deployment settings). A
// failed logon registers the device account; the logon server may instead hand over
// another account (the TV logon notice). When the server reports the logon finished, the
// account is remembered and the game hall opens. While logged on, the server list arrives
// on the same connection and goes to the process-wide server list.
//
// A device account whose registration keeps failing is registered at most
// kMaxRegisterAttempts times per choice of network play; then a one-button box says the
// logon failed and the screen stays. A reply that cannot be read (a record of the wrong
// size) fails the logon the same way, without storing anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/facade/SocketVUZ.h"
#include "proto/CMD_Logon.h"

// ---- The screen ---------------------------------------------------------------------------

class CLogon : public CNetworkLayer, public CFocusCallBack {
 public:
  static constexpr int kTagOffline = 0;  // menu items
  static constexpr int kTagNetwork = 1;
  static constexpr int kTagMenu = 10;  // children of the screen
  static constexpr int kTagVersion = 11;
  static constexpr int kTagBackground = 12;
  static constexpr int kTagFocusIcon = 13;
  static constexpr int kTagExitBox = 952;
  static constexpr int kTagFailedBox = 953;
  static constexpr int kBoxZOrder = 1000;
  static constexpr int kIconZOrder = 9999;
  static constexpr int kMenuPriority = -130;
  static constexpr int kItemOffline = 1;  // focus items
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
  static tagLogonRequest BuildLogonRequest(const std::string& strAccounts,
                                           const std::string& strPassword,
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
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // Each returns false, changing nothing, for another sub. A record of the wrong size (the
  // user data, a logon error under 4 bytes, the TV logon notice) fails the logon: the
  // connection closes and the one-button "logon failed" box shows; nothing is stored.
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
  // A reply that cannot be read: closes, takes the loading layer down, the failed box.
  void FailLogon(const char* pszRecord, unsigned short wDataSize);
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
