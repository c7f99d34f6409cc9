// The bank box: the treasure-box button of the game hall and the room list, which moves the
// whole bank (lBankGold) into the purse (lGold) with one request to the logon server, and
// the reply with its result codes.
//
// A screen that carries the box builds its button and tip with CreateButton / CreateTip,
// starts a take with PrepareTake (then sends the request over a fresh logon connection and,
// for a touch, shows its loading layer), and hands the reply of main 2646 to ReadResult and
// ShowResult. The button stays disabled after a take until the screen is built again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "proto/CMD_Bank.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"

class CBankBox {
 public:
  static constexpr int kTagTip = 1213;  // the tip picture on its screen
  static constexpr int kTipZOrder = 1000;
  static constexpr int kMessageZOrder = 100;  // result boxes on their screen
  static constexpr int kMessageTag = 10;
  static constexpr float kButtonX = 0.92f, kButtonY = 0.08f;  // of the visible size
  static constexpr float kTipX = 0.83f, kTipY = 0.20f;

  // The treasure-box button (normal, pressed, disabled pictures) at its place, enabled
  // exactly when the bank of the global user record holds coins (any non-zero value).
  static engine::RefPtr<engine::MenuItemImage> CreateButton(engine::MenuItem::Callback fn);
  // The tip picture at its place, visible exactly when the bank holds coins.
  static engine::RefPtr<engine::Sprite> CreateTip();

  // The request for `user`: all 104 bytes cleared, the account, the digest of the logon
  // password, the digest of `bankPassword` and lAmount = lBankGold (sent unchanged,
  // negative too). Texts longer than their fields keep what fits.
  static void BuildRequest(const tagGlobalUserData& user, const std::string& bankPassword,
                           tagBankRequest& out);

  // The first steps of a take. False, changing nothing, when the bank of the global user
  // record is 0. Otherwise disables `button` and hides `tip` (either may be nullptr) and
  // builds the request from the global user record and the bank password setting.
  static bool PrepareTake(engine::MenuItem* button, engine::Node* tip, tagBankRequest& out);

  // A reply of sub 888. False, changing nothing, when it holds fewer than 12 bytes.
  // Otherwise `out` is the result; code 0 sets lGold and lBankGold of the global user
  // record to the reply's values (whatever they are).
  static bool ReadResult(const void* pData, uint16_t wDataSize, tagBankResult& out);

  // The text (GB18030) of a result code: 0 to 5 have one, any other code nullptr.
  static const char* ResultText(int32_t lResultCode);

  // The message box of a result code on `screen` (z order 100, tag 10); nullptr, and
  // nothing shown, for a code without a text.
  static MyMessageBox* ShowResult(engine::Node* screen, int32_t lResultCode);
  // A one-button box with the GB18030 `text` on `screen` at z order 100, tag 10.
  static MyMessageBox* ShowMessage(engine::Node* screen, const char* text);
};
