/*
 * Stands in for a mobile payment plug-in on the desktop and gives the program a device id. One
 * shared object holds the result handlers and a table of payment links built from the configured
 * web server; a payment request itself is only logged. The device id comes from the configuration
 * or else from a hash of the machine's id file, and leaving the game ends in HostEndMainLoop.
 */
#include "platform/MyPurchase.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/HostPlatform.h"
#include "shell/AppLog.h"
#include "shell/DeploymentConfig.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

struct MyPurchaseHolder {
  MyPurchase purchase;
};

void MyPurchaseResult::onPayResult(int, const char*) {}

void MyUserActionResult::onActionResult(int, const char*) {
  AppLog("====MyUserActionResult::onActionResult end");
}

MyPurchase* MyPurchase::sharedPurchase() {
  static MyPurchaseHolder holder;
  return &holder.purchase;
}

void MyPurchase::loadPlugin() {
  AppLog("loadplugin alipay begin");
  // A repeated call keeps the handlers already made, while the table below is replaced whole.
  if (!m_pPayResult) m_pPayResult = std::make_unique<MyPurchaseResult>();
  if (!m_pActionResult) m_pActionResult = std::make_unique<MyUserActionResult>();
  // The plug-in "IAPAlipay" would be loaded here; a desktop has no plug-in framework. The
  // merchant's partner id, seller, private key and the service's public key are deployment
  // data that this program does not carry.
  const std::string web = GetDeploymentConfig().szWebServer;
  m_DeveloperInfo = {
      {"AlipayPluginName", "alipay_msp.apk"},
      {"AlipayNotifyUrl", web + "/VUZPay/VUZPayZfbTrue.aspx"},
      {"GetOrderUrl", web + "/VUZPay/VUZPay_ZFB.aspx?"},
  };
  AppLog("loadplugin alipay end");
}

std::string MyPurchase::getDeviceImei() {
  std::string imei = GetDeploymentConfig().szDeviceId;
  // A configured id wins; with neither source the result is an empty string.
  if (imei.empty()) imei = DeriveDeviceId(ReadMachineId());
  AppLog("imei:%s", imei.c_str());
  return imei;
}

void MyPurchase::exit() {
  std::string line = txt::LOG_EXIT_GAME;
  GBKToUTF8(line, "gb18030", "utf-8");
  AppLog("%s", line.c_str());
  HostEndMainLoop();
}

void MyPurchase::payByMode(std::map<std::string, std::string>) { AppLog("============chongzhi"); }

std::string DeriveDeviceId(const std::string& machineId) {
  if (machineId.empty()) return std::string();
  // FNV-1a over the id text, folded into 15 decimal digits (leading zeros kept).
  uint64_t h = 0xcbf29ce484222325ull;
  // Unsigned matters: a signed char would sign-extend bytes from 0x80 up and change the id.
  for (unsigned char c : machineId) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  // Fifteen digits plus the terminator; the remainder below 10^15 always fits, so 42 gives
  // 000000000000042.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%015llu",
                static_cast<unsigned long long>(h % 1000000000000000ull));
  return digits;
}

std::string ReadMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in && std::getline(in, id)) {
      // getline drops only the newline; a blank first line falls through to the next path.
      while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t'))
        id.pop_back();
      if (!id.empty()) return id;
    }
  }
  AppLog("device id: the machine has no id (/etc/machine-id)");
  return std::string();
}
