/*
 * Turns the bank balance into a button, a tip and a take request, and turns the reply into new
 * balances and a message box. The global user record is the shared state: the button, the tip and
 * PrepareTake read it, and ReadResult writes it on success. Nothing is sent here, so the screen
 * carries the filled request to the server and brings the reply back.
 */
#include "hall/Bank.h"

#include <cstring>

#include "net/Digest.h"
#include "shell/DeploymentConfig.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

engine::RefPtr<engine::MenuItemImage> CBankBox::CreateButton(engine::MenuItem::Callback fn) {
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::MenuItemImage> button =
      engine::MenuItemImage::create("gamebighall/Item_Box_1.png", "gamebighall/Item_Box_2.png",
                                    "gamebighall/Item_Box_3.png", std::move(fn));
  button->setPosition(kButtonX * win.width, kButtonY * win.height);
  // Decided once, at creation; a later change of the balance does not reach a button that already
  // exists.
  button->setEnabled(g_GlobalUnits.m_GlobalUserData.lBankGold != 0);
  return button;
}

engine::RefPtr<engine::Sprite> CBankBox::CreateTip() {
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> tip = engine::Sprite::create("gamebighall/Item_Box_Tips.png");
  tip->setPosition(kTipX * win.width, kTipY * win.height);
  tip->setTag(kTagTip);
  tip->setVisible(g_GlobalUnits.m_GlobalUserData.lBankGold != 0);
  return tip;
}

void CBankBox::BuildRequest(const tagGlobalUserData& user, const std::string& bankPassword,
                            tagBankRequest& out) {
  // Clears the bytes behind short texts too, so no leftover memory is sent.
  std::memset(&out, 0, sizeof(out));
  wire::SetFieldText(out.szAccounts, wire::FieldText(user.szAccounts));
  // The logon password goes into its cleared field and is digested in place.
  wire::SetFieldText(out.szPassword, wire::FieldText(user.szPassword));
  // The digest covers only what fitted the field, since the text was cut before this step.
  CMD5Encrypt::EncryptData(out.szPassword, out.szPassword);
  wire::SetFieldText(out.szBankPassword, bankPassword);
  CMD5Encrypt::EncryptData(out.szBankPassword, out.szBankPassword);
  out.lAmount = user.lBankGold;
}

bool CBankBox::PrepareTake(engine::MenuItem* button, engine::Node* tip, tagBankRequest& out) {
  // 1. A copy of the global user record; an empty bank stops here.
  const tagGlobalUserData user = g_GlobalUnits.m_GlobalUserData;
  // Returns before the button, the tip or the request is touched.
  if (user.lBankGold == 0) return false;
  // 2. One take at a time: the button stays disabled until the screen is built again.
  if (button) button->setEnabled(false);
  if (tip) tip->setVisible(false);
  // 3. The request.
  BuildRequest(user, GetDeploymentConfig().szBankPassword, out);
  return true;
}

bool CBankBox::ReadResult(const void* pData, uint16_t wDataSize, tagBankResult& out) {
  // Read into a local first, so a short reply leaves the caller's result as it was.
  tagBankResult result;
  if (!wire::ReadAtLeast(pData, wDataSize, result)) return false;
  out = result;
  if (result.lResultCode == 0) {
    g_GlobalUnits.m_GlobalUserData.lGold = result.lGold;
    g_GlobalUnits.m_GlobalUserData.lBankGold = result.lBankGold;
  }
  // True means the reply was readable, not that the take succeeded; the caller looks at
  // lResultCode for that.
  return true;
}

const char* CBankBox::ResultText(int32_t lResultCode) {
  switch (lResultCode) {
    case 0:
      return txt::BANK_TAKEN;
    case 1:
      return txt::BANK_WRONG_BANK_PASSWORD;
    case 2:
      return txt::BANK_IN_ROOM;
    case 3:
    case 4:
      return txt::BANK_WRONG_LOGON_PASSWORD;
    case 5:
      return txt::BANK_NOT_ENOUGH;
    default:
      return nullptr;
  }
}

MyMessageBox* CBankBox::ShowResult(engine::Node* screen, int32_t lResultCode) {
  const char* text = ResultText(lResultCode);
  return text ? ShowMessage(screen, text) : nullptr;
}

MyMessageBox* CBankBox::ShowMessage(engine::Node* screen, const char* text) {
  if (!screen || !text) return nullptr;
  // The conversion works in place on this copy; if it fails, the box still appears, with an empty
  // text.
  std::string shown = text;
  if (GBKToUTF8(shown, "gb18030", "utf-8") != 0) {
    engine::log("CBankBox: a message text cannot be converted, shown without it");
    shown.clear();
  }
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOk, std::move(shown), nullptr, nullptr, nullptr);
  screen->addChild(box, kMessageZOrder, kMessageTag);
  // The screen keeps the box alive as its child after the local reference ends.
  return box.get();
}
