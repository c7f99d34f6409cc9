/*
 * Shows the logon screen and carries a logon from the chosen button to the next scene. A touch on
 * a button and a press through the focus model both end in Choose, which puts up the loading layer
 * and either opens offline play or sends the device account to the logon server. Replies enter
 * through OnEventTCPSocketRead: a success fills the global user record, an error leads to a
 * bounded number of registrations, and the finish stores the account and opens the hall. The
 * account and password under way stay in two members from the request to the finish, because the
 * later replies do not bring them back. The connection and the focus model both refer to the
 * screen, so leaving it has to detach it from both.
 */
#include "hall/Logon.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/GlobalUtil.h"
#include "hall/GameHall.h"
#include "hall/ServerListManager.h"
#include "net/Digest.h"
#include "platform/MyPurchase.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// The leading decimal number of a text as the C library's atoi reads it on this platform
// (a long, kept to 32 bits), without atoi's undefined overflow.
uint32_t LeadingNumber(const std::string& text) {
  // Text without leading digits gives 0, and "86a12" gives 86. Where long has 64 bits, 4294967297
  // keeps its low 32 bits and gives 1.
  return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// ---- Creation -------------------------------------------------------------------------------

engine::RefPtr<engine::Scene> CLogon::scene() {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(), 0, kTagLogon);
  return scene;
}

engine::RefPtr<CLogon> CLogon::create() {
  engine::RefPtr<CLogon> logon = new CLogon();
  // The constructor sets only the defaults; everything that touches the settings, the focus model
  // or the server list happens in Build.
  logon->Build();
  return logon;
}

CLogon::CLogon() = default;

// Covers a screen that goes without onExit. After onExit the second call finds no layer of this
// screen and does nothing.
CLogon::~CLogon() { DropFocusLayer(); }

void CLogon::DropFocusLayer() {
  // No key may reach the buttons once the screen is gone; another screen's layer stays.
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayerManager* group = focus->SearchManager(kFocusZOrder)) {
    CFocusLayer* layer = group->Search(kFocusLayerID);
    // Another screen can use the same z order and id, so the callback decides whose layer this is.
    // DelZ then removes the whole group at that z order.
    if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
      focus->DelZ(kFocusZOrder);
  }
}

// The order matters in two places: the settings are filled before "isMusic" is read, so the first
// start already has music, and both buttons exist before the focus icon and the focus layer take
// their pointers.
void CLogon::Build() {
  // 0. The first start fills the settings with their defaults.
  InitSettings();

  // 1. Keypad; background and version label.
  setKeypadEnabled(true);
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  engine::RefPtr<engine::Sprite> background = engine::Sprite::create("Img_Wnd_Logon.jpg");
  background->setPosition(w / 2, h / 2);
  addChild(background, 0, kTagBackground);
  engine::RefPtr<engine::Label> version = engine::Label::create(kVersionText, "Arial", 30);
  version->setPosition(0.95f * w, 0.025f * h);
  addChild(version, 1, kTagVersion);

  // 2. The two buttons from the selection sheet, in a menu at priority -130. The items
  //    call back through lambdas: a target would keep the screen alive.
  engine::Director::get()->spriteFrameCache().addSpriteFramesWithFile(kButtonSheet);
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  menu->setTouchPriority(kMenuPriority);
  addChild(menu, 1, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> offline = engine::MenuItemImage::create(
      "Ersona_1_1.png", "Ersona_1_2.png", "",
      [this](engine::Object* sender) { menuOfflineCallback(sender); });
  // Positions are shares of the window: at 1280 x 720 this button sits at (640, 108) and the
  // network button above it at (640, 216).
  offline->setPosition(0.5f * w, 0.15f * h);
  menu->addChild(offline, 0, kTagOffline);
  m_pOffline = offline;
  engine::RefPtr<engine::MenuItemImage> network = engine::MenuItemImage::create(
      "Network_2_1.png", "Network_2_2.png", "",
      [this](engine::Object* sender) { menuNetworkCallback(sender); });
  network->setPosition(0.5f * w, 0.30f * h);
  menu->addChild(network, 0, kTagNetwork);
  m_pNetwork = network;

  // 3. The focus icon on the network button, and the focus layer of both buttons.
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder, kTagFocusIcon);
  m_pFocusIcon = icon;
  // The icon starts on the network button because BuildFocus adds that item first, as the current
  // one.
  icon->SetIconPos(network, 0, 0);
  BuildFocus();

  // 4. Music.
  if (engine::UserDefault::get().getBoolForKey("isMusic")) {
    engine::Audio::get().playBackgroundMusic(kMusic, true);
  }

  // 5. A new root of the server list for this logon.
  GetServerListManager().InitServerListManager();

  // 6. The network line is worked out on a short-lived worker, neither joined nor waited for.
  pthread_t thread;
  // Counted before the thread exists: the worker lowers the count itself and could finish before
  // pthread_create returns here. A failed start takes the count back.
  ++s_nRunningProbes;
  if (pthread_create(&thread, nullptr, &CLogon::ThreadFunFindIP, nullptr) == 0) {
    pthread_detach(thread);
  } else {
    --s_nRunningProbes;
    engine::log("CLogon: the network-line worker could not start");
  }
}

void CLogon::InitSettings() {
  engine::UserDefault& settings = engine::UserDefault::get();
  // From the second start on, nothing below runs, so a stored account and the player's music and
  // effect choices survive.
  if (settings.getBoolForKey("isExisted")) return;
  settings.setBoolForKey("isExisted", true);
  settings.setStringForKey("account", "");
  settings.setStringForKey("password", "");
  settings.setBoolForKey("isMusic", true);
  settings.setBoolForKey("isEffect", true);
  settings.setBoolForKey("CardRemberVisible", false);
  settings.setBoolForKey("CardRemberType", false);
  settings.flush();
}

void CLogon::BuildFocus() {
  CFocusMain* focus = CFocusMain::GetInstance();
  // Layers left by an earlier screen go first, which frees the z order and the id used below.
  focus->DelAll();
  // Links in the order up, down, left, right; the network button is current.
  CFocusLayer* layer = CFocusLayer::create(this);
  // The arguments are the node, its own id and then the four neighbours, with -1 for none. The
  // network button is drawn above the offline one, so "down" leads from it to offline and "up"
  // leads back.
  layer->AddItem(m_pNetwork, kItemNetwork, -1, kItemOffline, -1, -1);
  layer->AddItem(m_pOffline, kItemOffline, kItemNetwork, -1, -1, -1);
  // A refused layer has no owner in the focus model, so it is deleted here. Once accepted it must
  // not be deleted by this screen.
  if (focus->AddFocusLayer(layer, kFocusLayerID, kFocusZOrder) != 1) {
    engine::log("CLogon: focus layer %d is taken", kFocusLayerID);
    delete layer;
    return;
  }
  layer->SetFocus(true);
}

// Static and without a parameter, it uses only process-wide state, so it may still be running when
// the screen that started it is gone. The count drops last: zero means the work itself is over.
void* CLogon::ThreadFunFindIP(void*) {
  g_GlobalUnits.AutoNetworkType();
  --s_nRunningProbes;
  return nullptr;
}

// ---- Choosing ---------------------------------------------------------------------------------

void CLogon::menuOfflineCallback(engine::Object*) { Choose(kItemOffline); }

void CLogon::menuNetworkCallback(engine::Object*) { Choose(kItemNetwork); }

// Takes the focus item ids (offline 1, network 2), not the menu tags (offline 0, network 1).
// Passing kTagNetwork here would start offline play.
void CLogon::Choose(int nItem) {
  ShowLoading();
  if (nItem == kItemOffline) {
    StartOffline();
  } else if (nItem == kItemNetwork) {
    // Each choice of network play gets its full number of registrations again.
    m_nRegisterAttempts = 0;
    SendLogonPacket();
  }
}

void CLogon::StartOffline() {
  // Cleared before the next scene is filled, so a focus layer which that scene registers is not
  // swept away with the old ones.
  CFocusMain::GetInstance()->DelAll();
  engine::RefPtr<engine::Scene> next = engine::Scene::create();
  GlobalUtil::CreateMainScene(next);
  engine::Director::get()->replaceScene(next);
}

void CLogon::ShowLoading() {
  // The tag keeps it to one layer: a second choice adds nothing, and a single HideLoading is
  // enough.
  if (getChildByTag(CLayerLoading::kTag) != nullptr) return;
  addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
}

void CLogon::HideLoading() {
  if (engine::Node* loading = getChildByTag(CLayerLoading::kTag)) removeChild(loading);
}

// ---- Device account ---------------------------------------------------------------------------

std::string CLogon::DeviceAccount(const std::string& strDeviceId) {
  // An id of 40 characters gives an account of 31, the prefix and the first 29; an empty id gives
  // just "VM".
  return "VM" + strDeviceId.substr(0, kMaxDeviceIdInAccount);
}

tagDeviceInfo CLogon::DeviceInfo(const std::string& strDeviceId) {
  // With the 15 characters 861234567890123, n is 5 and the parts are 86123, 45678 and 90123. With
  // 17 characters n is still 5 and the last part has 7. Under 3 characters n is 0: the first two
  // parts read as 0 and the third takes the whole id.
  const size_t n = strDeviceId.size() / 3;
  tagDeviceInfo info{};
  info.dwDeviceType = 1;
  info.dwDeviceID1 = LeadingNumber(strDeviceId.substr(0, n));
  info.dwDeviceID2 = LeadingNumber(strDeviceId.substr(n, n));
  info.dwDeviceID3 = LeadingNumber(strDeviceId.substr(2 * n));
  return info;
}

tagLogonRequest CLogon::BuildLogonRequest(const std::string& strAccounts,
                                          const std::string& strPassword,
                                          const std::string& strDeviceId) {
  tagLogonRequest request;
  // The record is sent whole, so the bytes behind short texts must be zero and not whatever was on
  // the stack.
  std::memset(&request, 0, sizeof(request));
  wire::SetFieldText(request.szAccounts, strAccounts);
  // The password field is cleared, filled and turned into its digest text in place.
  wire::SetFieldText(request.szPassword, strPassword);
  CMD5Encrypt::EncryptData(request.szPassword, request.szPassword);
  // Size and kind describe the device item that closes the record; the size has to follow
  // tagDeviceInfo if that type changes.
  request.wDataSize = sizeof(tagDeviceInfo);
  request.wDataType = kDeviceInfoItemKind;
  request.DeviceInfo = DeviceInfo(strDeviceId);
  return request;
}

// ---- Requests ---------------------------------------------------------------------------------

void CLogon::ConnectServer() { GetServiceLink().ConnectLogon(this); }

void CLogon::SendLogonPacket() {
  // 1. A fresh connection.
  ConnectServer();
  // 2.-4. The device account with the guest password and the device item.
  const std::string deviceId = MyPurchase::sharedPurchase()->getDeviceImei();
  const std::string account = DeviceAccount(deviceId);
  const std::string& password = GetDeploymentConfig().szGuestPassword;
  tagLogonRequest request = BuildLogonRequest(account, password, deviceId);
  // 5. Send; 6. remember the logon under way.
  GetServiceLink().Send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, &request, sizeof(request));
  // Needed after the request: a success copies both into the global user record, and the finish
  // stores them.
  m_strAccounts = account;
  m_strPassword = password;
}

// Both texts come by value and are moved into the members, so a caller may even pass those members
// themselves.
void CLogon::SendRegPacket(std::string strAccounts, std::string strPassword) {
  m_strAccounts = std::move(strAccounts);
  m_strPassword = std::move(strPassword);
  const std::string deviceId = MyPurchase::sharedPurchase()->getDeviceImei();
  tagLogonRequest request = BuildLogonRequest(m_strAccounts, m_strPassword, deviceId);
  ConnectServer();
  GetServiceLink().Send(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, &request, sizeof(request));
}

void CLogon::RegisterDeviceAccount() {
  // A refused registration returns as another logon error and lands here again. The refused logon
  // and the first two refused registrations find the counter at 0, 1 and 2 and send; the third
  // refused registration finds 3 and ends the logon.
  if (m_nRegisterAttempts >= kMaxRegisterAttempts) {
    // The server keeps refusing the device account: stop asking and say so.
    engine::log("CLogon: registration failed %d times, giving up", m_nRegisterAttempts);
    GetServiceLink().Close();
    ShowLogonFailed();
    return;
  }
  ++m_nRegisterAttempts;
  const std::string deviceId = MyPurchase::sharedPurchase()->getDeviceImei();
  SendRegPacket(DeviceAccount(deviceId), GetDeploymentConfig().szGuestPassword);
}

void CLogon::FailLogon(const char* pszRecord, unsigned short wDataSize) {
  // A reply that cannot be read ends this logon: nothing of it is kept or stored, and
  // nothing that follows it on the connection is taken.
  engine::log("CLogon: %s of %u bytes refused, the logon failed", pszRecord,
              static_cast<unsigned>(wDataSize));
  GetServiceLink().Close();
  // The read event has normally removed the layer by now, but the reply handlers are public and
  // can be called without it. A second removal finds nothing.
  HideLoading();
  ShowLogonFailed();
}

void CLogon::ShowLogonFailed() {
  if (getChildByTag(kTagFailedBox) != nullptr) return;
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  // No target and no selector: OK calls nothing on this screen, and both buttons can be chosen
  // again.
  box->Parameter(MyMessageBox::kTypeOk, GbToDisplay(txt::LOGON_FAILED), nullptr, nullptr, nullptr);
  addChild(box, kBoxZOrder, kTagFailedBox);
}

void CLogon::StoreAccount(const std::string& strAccounts, const std::string& strPassword) {
  // Leaves room for four characters per source character and eight more; the size is passed along,
  // so the two stay in step.
  char encrypted[CXOREncrypt::kMaxSourceLength * 4 + 8];
  CXOREncrypt::EncryptData(strPassword.c_str(), encrypted, sizeof(encrypted));
  engine::UserDefault& settings = engine::UserDefault::get();
  settings.setStringForKey("account", strAccounts);
  settings.setStringForKey("password", encrypted);
  settings.flush();
}

// ---- Network events ---------------------------------------------------------------------------

bool CLogon::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                  unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
  // Whatever arrives first takes the loading layer down, a channel status included.
  HideLoading();
  switch (wMainCmdID) {
    case MDM_GP_LOGON_REPLY:
      OnSocketMainLogon(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GP_SERVER_LIST:
      OnSocketMainServerList(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GP_TV_LOGON:
      OnSocketTVLogon(wSubCmdID, pData, wDataSize);
      break;
    default:
      break;  // channel status (0xFFFF) and anything else
  }
  // The handlers' results are dropped: true is returned even for a record that one of them
  // refused.
  return true;
}

bool CLogon::OnEventTCPSocketLink(unsigned short, int) { return true; }

bool CLogon::OnEventTCPSocketShut(unsigned short, unsigned char) { return true; }

bool CLogon::OnSocketMainLogon(unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
  switch (wSubCmdID) {
    case SUB_GP_LOGON_SUCCESS: {
      tagLogonSuccess success;
      if (!wire::ReadExact(pData, wDataSize, success)) {
        // Without the user's data the finish that follows would open the hall with an
        // empty record and remember the account.
        FailLogon("a user record", wDataSize);
        return false;
      }
      tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
      user.wFaceID = success.wFaceID;
      user.cbUserFlag = success.cbUserFlag;
      user.cbMemberOrder = success.cbMemberOrder;
      user.dwUserID = success.dwUserID;
      user.dwGameID = success.dwGameID;
      wire::SetFieldText(user.szNickName, wire::FieldText(success.szNickName));
      for (int i = 0; i < 3; ++i) user.lCoupon[i] = success.lCoupon[i];
      user.lGold = success.lGold;
      user.lBankGold = success.lBankGold;
      user.dwExperience = success.dwExperience;
      user.dwHeadIndex = success.dwHeadIndex;
      // Taken from the request, since the reply is not read for them. The room logon later makes
      // its digest from this password field, so it must hold the password as typed in the settings
      // and not the digest.
      wire::SetFieldText(user.szAccounts, m_strAccounts);
      wire::SetFieldText(user.szPassword, m_strPassword);
      return true;
    }
    case SUB_GP_LOGON_ERROR: {
      tagLogonError error;
      // Only the error code is used; a longer record is accepted and its remaining bytes are not
      // read.
      if (!wire::ReadAtLeast(pData, wDataSize, error)) {
        FailLogon("a logon error", wDataSize);
        return false;
      }
      engine::log("LogonError:%d", static_cast<int>(error.lErrorCode));
      RegisterDeviceAccount();
      return true;
    }
    case SUB_GP_LOGON_FINISH: {
      // The hall needs no logon connection, so it closes before the scene changes. The account is
      // stored only here, once the server has reported the whole logon finished.
      GetServiceLink().Close();
      StoreAccount(m_strAccounts, m_strPassword);
      m_nRegisterAttempts = 0;
      engine::Director::get()->replaceScene(NetworkGameHallScene::Create());
      return true;
    }
    default:
      return false;
  }
}

bool CLogon::OnSocketMainServerList(unsigned short wSubCmdID, void* pData,
                                    unsigned short wDataSize) {
  // The list outlives this screen: CRoomView later looks up its room's address and port in it.
  return GetServerListManager().OnServerListMessage(wSubCmdID, pData, wDataSize);
}

bool CLogon::OnSocketTVLogon(unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
  if (wSubCmdID != SUB_GP_TV_LOGON_NOTIFY) return false;
  tagTVLogonNotify notify;
  if (!wire::ReadExact(pData, wDataSize, notify)) {
    FailLogon("a TV logon notice", wDataSize);
    return false;
  }
  // Both fields are handed on as C strings below, so they must end inside their arrays whatever
  // the server sent.
  wire::TerminateField(notify.szAccounts);
  wire::TerminateField(notify.szPassword);
  // 1. Remember the account handed over.
  StoreAccount(notify.szAccounts, notify.szPassword);
  // 2. The account, with its password field only when logging on.
  tagTVLogonAccount account;
  std::memset(&account, 0, sizeof(account));
  std::memcpy(account.szAccounts, notify.szAccounts, sizeof(account.szAccounts));
  // Zero asks for a logon with the password handed over; any other value asks for a registration,
  // and the password field stays zero.
  const bool bLogon = notify.dwRegister == 0;
  if (bLogon) std::memcpy(account.szPassword, notify.szPassword, sizeof(account.szPassword));
  // 3. A fresh connection for it.
  ConnectServer();
  GetServiceLink().Send(MDM_GP_LOGON, bLogon ? SUB_GP_LOGON_ACCOUNTS : SUB_GP_REGISTER_ACCOUNTS,
                        &account, sizeof(account));
  return true;
}

void CLogon::OnExitGameOK() {
  // Detached before the close, so that the close has no event to deliver to this screen.
  GetServiceLink().KillHandler(this);
  GetServiceLink().Close();
  MyPurchase::sharedPurchase()->exit();
}

// ---- Keys and focus ---------------------------------------------------------------------------

void CLogon::keyBackClicked() {
  // Pressing back again while the box is open must not stack a second one.
  if (getChildByTag(kTagExitBox) != nullptr) return;
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, GbToDisplay(txt::LOGON_EXIT_ASK), this,
                 engine::callfuncSelector(&CLogon::OnExitGameOK), nullptr);
  addChild(box, kBoxZOrder, kTagExitBox);
}

void CLogon::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void CLogon::keyArrowClicked(int code) { CFocusMain::GetInstance()->keyArrowClicked(code); }

void CLogon::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn:
      if (m_pFocusIcon) m_pFocusIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pFocusIcon) m_pFocusIcon->PlayAnimation();
      // The id is the one given to AddItem in BuildFocus, so Enter takes the same path as a touch
      // on that button.
      Choose(id);
      break;
    default:
      break;
  }
}

// ---- Leaving ----------------------------------------------------------------------------------

void CLogon::onExit() {
  // The connection and the focus layer hold plain pointers to this screen, so both let go before
  // anything else is released.
  GetServiceLink().KillHandler(this);
  DropFocusLayer();
  engine::Director* director = engine::Director::get();
  if (director) {
    // This empties the whole texture cache, not only this screen's pictures; the button frames are
    // then dropped by the name of their sheet.
    director->textureCache().removeAllTextures();
    director->spriteFrameCache().removeSpriteFramesFromFile(kButtonSheet);
  }
  CNetworkLayer::onExit();
}
