/*
 * Checks the purchase plug-in object, the device id and the opening of the update page through
 * what they return and what they log. The fixture collects the app log in log_ and afterwards puts
 * back the process-wide settings, log sink and exit hook, so a test can change them without
 * disturbing the next one. The update tests also replace PATH around a single call, which decides
 * whether an opener is found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/HostPlatform.h"
#include "platform/MyPurchase.h"
#include "shell/AppLog.h"
#include "shell/DeploymentConfig.h"

namespace {

// Captures the log and restores the settings.
class PlatformPurchase : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetDeploymentConfig();
    // The sink holds this, so TearDown has to remove it before the fixture object is destroyed; a
    // later log line would otherwise write to a dead log_.
    SetAppLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    SetAppLogSink({});
    SetDeploymentConfig(saved_);
    SetHostExitHook({});
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log_)
      if (l == line) return true;
    return false;
  }

  tagDeploymentConfig saved_;
  std::vector<std::string> log_;
};

// An empty string passes too, which is why the callers check the length of 15 as well.
bool IsDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

TEST_F(PlatformPurchase, DeviceIdIsConfiguredOrDerivedFromTheMachine) {
  tagDeploymentConfig config;
  config.szDeviceId = "861234567890123";
  SetDeploymentConfig(config);
  EXPECT_EQ(MyPurchase::sharedPurchase()->getDeviceImei(), "861234567890123");
  EXPECT_TRUE(Logged("imei:861234567890123"));

  // With default settings the id comes from the machine. The skip below returns from the test, so
  // a machine without an id still runs the configured half above.
  SetDeploymentConfig(tagDeploymentConfig{});
  const std::string derived = MyPurchase::sharedPurchase()->getDeviceImei();
  if (ReadMachineId().empty()) GTEST_SKIP() << "this machine has no machine id";
  EXPECT_EQ(derived.size(), 15u);
  EXPECT_TRUE(IsDigits(derived)) << derived;
  EXPECT_EQ(MyPurchase::sharedPurchase()->getDeviceImei(), derived);  // stable
  EXPECT_EQ(derived, DeriveDeviceId(ReadMachineId()));
}

TEST(PlatformDeviceId, DerivationIsFifteenStableDigits) {
  struct Case {
    std::string machineId;
  };
  const Case cases[] = {{"0123456789abcdef0123456789abcdef"}, {"a"}, {"b"}, {"x"}};
  // Each new id is compared with all earlier ones, so the four inputs must give four different
  // ids, even one-letter ones.
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    const std::string id = DeriveDeviceId(c.machineId);
    EXPECT_EQ(id.size(), 15u) << c.machineId;
    EXPECT_TRUE(IsDigits(id)) << id;
    EXPECT_EQ(DeriveDeviceId(c.machineId), id);
    for (const std::string& other : seen) EXPECT_NE(other, id) << c.machineId;
    seen.push_back(id);
  }
  // Pinned so that a change of the derivation (which would change every device account) shows.
  EXPECT_EQ(DeriveDeviceId("a"), "187200555641996");
  EXPECT_EQ(DeriveDeviceId(""), "");
}

TEST_F(PlatformPurchase, PluginOperationsLogAndLoadNothing) {
  MyPurchase* p = MyPurchase::sharedPurchase();
  EXPECT_EQ(p, MyPurchase::sharedPurchase());
  p->loadPlugin();
  // front() and back() are undefined on an empty vector, so a short log has to stop the test here;
  // two lines also make them separate entries.
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_.front(), "loadplugin alipay begin");
  EXPECT_EQ(log_.back(), "loadplugin alipay end");
  EXPECT_FALSE(p->isPluginLoaded());
  const auto& info = p->developerInfo();
  EXPECT_EQ(info.at("AlipayPluginName"), "alipay_msp.apk");
  EXPECT_EQ(info.at("AlipayNotifyUrl"), "http://127.0.0.1:8080/VUZPay/VUZPayZfbTrue.aspx");
  EXPECT_EQ(info.at("GetOrderUrl"), "http://127.0.0.1:8080/VUZPay/VUZPay_ZFB.aspx?");
  // The merchant keys must be absent altogether; a key with an empty value would fail too.
  for (const char* merchant : {"AlipayPartner", "AlipaySeller", "AlipayRsaPrivate", "AlipayPublic"})
    EXPECT_EQ(info.count(merchant), 0u) << merchant;

  log_.clear();
  p->payByMode({{"productName", "coins"}});
  EXPECT_EQ(log_, std::vector<std::string>{"============chongzhi"});

  MyUserActionResult actions;
  log_.clear();
  actions.onActionResult(0, "");
  EXPECT_EQ(log_, std::vector<std::string>{"====MyUserActionResult::onActionResult end"});
}

TEST_F(PlatformPurchase, ExitLogsAndEndsTheMainLoop) {
  int ended = 0;
  // The hook refers to the local counter, so it must be replaced before this test returns. The
  // count staying at 1 below shows that the removed hook is not called again.
  SetHostExitHook([&] { ++ended; });
  MyPurchase::sharedPurchase()->exit();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(Logged("-----------退出游戏"));

  SetHostExitHook({});
  MyPurchase::sharedPurchase()->exit();  // no main loop installed: only logged
  EXPECT_EQ(ended, 1);
}

// The update opens the download page with the desktop's opener, found on PATH; here a
// stand-in opener that records its arguments, one per line.
TEST_F(PlatformPurchase, UpdateOpensTheDownloadPageWithoutAShell) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/ddz-opener-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string record = dir + "/args.txt";
  {
    // The script writes a .tmp file and then renames it, so the polling loop cannot read half a
    // record. mv has a full path because PATH will hold only this directory. The block closes the
    // stream, which flushes the script before it is started.
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".tmp'\n"
      << "/bin/mv '" << record << ".tmp' '" << record << "'\n";
  }
  chmod((dir + "/xdg-open").c_str(), 0755);
  const char* oldPath = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string keep = oldPath ? oldPath : "";
  setenv("PATH", dir.c_str(), 1);

  tagDeploymentConfig config;
  // The ampersand, the semicolon, the quotes and the command substitution would each be acted on
  // by a shell; arriving as one unchanged line shows that none was involved.
  config.szUpdatePage = "https://web.test/get?a=1&b=$(touch /tmp/x);'q'";
  SetDeploymentConfig(config);
  TCPSocketUpdateVerion(true);
  // Restored at once, since the rm at the end is itself looked up on PATH.
  setenv("PATH", keep.c_str(), 1);

  std::string args;
  // At most 500 waits of 10 ms, about 5 s, before the comparison fails on an empty text.
  for (int i = 0; i < 500 && args.empty(); ++i) {  // the opener runs on its own
    std::ifstream in(record);
    std::stringstream ss;
    ss << in.rdbuf();
    args = ss.str();
    if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(args, config.szUpdatePage + "\n");  // one argument, passed through untouched
  EXPECT_TRUE(Logged("updateVerion(1): opening " + config.szUpdatePage));
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(PlatformPurchase, UpdateWithoutAnOpenerIsLogged) {
  const char* oldPath = std::getenv("PATH");
  const std::string keep = oldPath ? oldPath : "";
  setenv("PATH", "/nonexistent", 1);
  TCPSocketUpdateVerion(true);
  setenv("PATH", keep.c_str(), 1);
  ASSERT_FALSE(log_.empty());
  // Only the start of the line is compared; whatever follows it is left open.
  EXPECT_EQ(log_.back().rfind("updateVerion: cannot start xdg-open", 0), 0u) << log_.back();
}

}  // namespace
