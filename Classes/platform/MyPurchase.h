// The owner of the payment plug-in, which also answers the device identity and the end of
// the program. A desktop has no plug-in framework: nothing is loaded, pay requests are only
// logged, the device identity comes from the settings or the machine, and exit ends the
// program's main loop.
#pragma once

#include <map>
#include <memory>
#include <string>

// Receives payment results; does nothing with them.
class MyPurchaseResult {
 public:
  virtual ~MyPurchaseResult() = default;
  virtual void onPayResult(int code, const char* msg);
};

// Receives user plug-in actions; logs them.
class MyUserActionResult {
 public:
  virtual ~MyUserActionResult() = default;
  virtual void onActionResult(int code, const char* msg);
};

class MyPurchase {
 public:
  static MyPurchase* sharedPurchase();  // made on first use

  // Start-up: logs "loadplugin alipay begin", makes the two listeners, builds the developer
  // information, loads nothing (no plug-in framework here), logs "loadplugin alipay end".
  void loadPlugin();
  // The device identity as decimal digits: the configured device id, else 15 digits derived
  // from the machine's id (stable across runs); empty when neither exists. Logs "imei:%s".
  std::string getDeviceImei();
  // Logs "-----------退出游戏" and ends the program's main loop (HostEndMainLoop).
  void exit();
  // Logs "============chongzhi"; no plug-in is loaded to pay with.
  void payByMode(std::map<std::string, std::string> info);

  // The developer information for the payment plug-in: the plug-in name and the two payment
  // pages of the web server. The merchant's values are deployment data and absent here.
  const std::map<std::string, std::string>& developerInfo() const { return m_DeveloperInfo; }
  bool isPluginLoaded() const { return false; }

 private:
  MyPurchase() = default;
  friend struct MyPurchaseHolder;

  std::unique_ptr<MyPurchaseResult> m_pPayResult;
  std::unique_ptr<MyUserActionResult> m_pActionResult;
  std::map<std::string, std::string> m_DeveloperInfo;
};

// 15 decimal digits derived from the text of a machine id (the same text, the same digits);
// empty for an empty text.
std::string DeriveDeviceId(const std::string& machineId);

// The machine's id text (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed; empty
// when neither can be read.
std::string ReadMachineId();
