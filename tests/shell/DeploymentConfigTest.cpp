/*
 * Checks how deployment settings are read from a key = value text file, from the built-in defaults
 * to the process-wide copy used at start-up. The tests write a file, load it into a local
 * tagDeploymentConfig or through InitDeploymentConfig, then compare the fields, the return value
 * and the captured log lines. Loading into a local object leaves the global settings alone. The
 * tests that call InitDeploymentConfig change those and the id list in g_GlobalUnits, so they save
 * the settings first and put both back at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/AppLog.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"

namespace {

// A configuration file in a fresh temporary folder, and the log lines written meanwhile.
class ShellConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char tmpl[] = "/tmp/ddz-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/ddz.conf";
    SetAppLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    // The sink's lambda holds this, so it has to be dropped before the fixture is destroyed, or a
    // later log line would write into a dead log_.
    SetAppLogSink({});
    std::remove(path_.c_str());
    // rmdir removes only an empty folder, so a test that creates more than path_ has to delete it
    // itself.
    rmdir(dir_.c_str());
  }
  void Write(const std::string& text) {
    // Binary mode keeps a \r\n exactly as given, and trunc lets a test write several files in
    // turn. The temporary stream closes at the end of the statement, so the text is on disk before
    // the load.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  std::string AllLog() const {
    std::string all;
    for (const std::string& l : log_) all += l + "\n";
    return all;
  }

  std::string dir_, path_;
  std::vector<std::string> log_;
};

TEST_F(ShellConfig, DefaultsAreThoseOfTheDeployment) {
  const tagDeploymentConfig c;
  EXPECT_EQ(c.szLogonHost1, "127.0.0.1");
  EXPECT_EQ(c.szLogonHost2, "127.0.0.1");
  EXPECT_EQ(c.szProbeHost, "localhost");
  EXPECT_EQ(c.szWebServer, "http://127.0.0.1:8080");
  // With no update page set, UpdatePage() gives the web server's address with a slash added.
  EXPECT_EQ(c.UpdatePage(), "http://127.0.0.1:8080/");
  EXPECT_EQ(c.szGuestPassword, "VMRA2473");
  EXPECT_EQ(c.szBankPassword, "530217");
  EXPECT_EQ(c.dwOfficialIds, (std::vector<uint32_t>{10000, 10001, 10002, 10003}));
  EXPECT_EQ(c.szSiteHost, "www.example.com");
  EXPECT_EQ(c.szDeviceId, "");
  EXPECT_EQ(c.dwSendQueueLimit, 256u * 1024);
  EXPECT_EQ(c.dwRequestTimeout, 15u);
}

// The lines also vary in form: a comment, an empty line, blanks around key and value or none, and
// a \r before the line end. A # or a second = inside a value belongs to the value, as the guest
// password shows.
TEST_F(ShellConfig, EveryKeyIsRead) {
  Write(
      "# deployment of the test\n"
      "logon_host_1 = logon1.test\n"
      "  logon_host_2=10.0.0.2  \r\n"
      "\n"
      "probe_host = probe.test\n"
      "web_server = https://web.test:8443/\n"
      "update_page = https://web.test/download.html\n"
      "guest_password = pa#ss=word\n"
      "bank_password = 999999\n"
      "official_ids = 1, 2,3\n"
      "site_host = site.test\n"
      "device_id = 123456789012345\n"
      "content_dir = /opt/ddz/content\n"
      "send_queue_limit = 65536\n"
      "request_timeout = 30\n");
  tagDeploymentConfig c;
  EXPECT_TRUE(LoadDeploymentConfig(path_.c_str(), c)) << AllLog();
  EXPECT_EQ(c.szLogonHost1, "logon1.test");
  EXPECT_EQ(c.szLogonHost2, "10.0.0.2");
  EXPECT_EQ(c.szProbeHost, "probe.test");
  // The slash that ends the address in the file is dropped.
  EXPECT_EQ(c.szWebServer, "https://web.test:8443");
  EXPECT_EQ(c.UpdatePage(), "https://web.test/download.html");
  EXPECT_EQ(c.szGuestPassword, "pa#ss=word");
  EXPECT_EQ(c.szBankPassword, "999999");
  EXPECT_EQ(c.dwOfficialIds, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(c.szSiteHost, "site.test");
  EXPECT_EQ(c.szDeviceId, "123456789012345");
  EXPECT_EQ(c.szContentDir, "/opt/ddz/content");
  EXPECT_EQ(c.dwSendQueueLimit, 65536u);
  EXPECT_EQ(c.dwRequestTimeout, 30u);
  EXPECT_TRUE(log_.empty()) << AllLog();
}

TEST_F(ShellConfig, MalformedLinesAreNamedAndKeepTheDefault) {
  struct Case {
    const char* line;
    const char* logged;  // part of the log line after "FILE:2: "
  };
  // Several values sit just past a limit: 33 bytes for a password of at most 32, 30 digits for a
  // device id of at most 29, 4095 under the minimum of 4096, 67108865 as 64 MiB plus one, and
  // 4294967296 as the first number that no longer fits 32 bits. The last case has blanks in its
  // key, and the log then shows a fixed text instead of the key.
  const Case cases[] = {
      {"logon_host_1", "expected key = value"},
      {"logon_host_1 = two words", "logon_host_1: expected a host name"},
      {"logon_host_2 =", "logon_host_2: expected a host name"},
      {"web_server = ftp://web.test", "web_server: expected an http:// or https://"},
      {"update_page = file:///etc/passwd", "update_page: expected an http:// or https://"},
      {"guest_password =", "guest_password: expected 1 to 32 bytes"},
      {"bank_password = 012345678901234567890123456789012", "bank_password: expected 1 to 32"},
      {"official_ids = 1,,2", "official_ids: expected up to 255 user ids"},
      {"official_ids = 4294967296", "official_ids: expected up to 255 user ids"},
      {"official_ids = 0", "official_ids: expected up to 255 user ids"},
      {"device_id = 12a45", "device_id: expected up to 29 decimal digits"},
      {"device_id = 123456789012345678901234567890", "device_id: expected up to 29"},
      {"send_queue_limit = 4095", "send_queue_limit: expected a number of bytes from 4096"},
      {"send_queue_limit = 67108865", "send_queue_limit: expected a number of bytes"},
      {"send_queue_limit = 64k", "send_queue_limit: expected a number of bytes"},
      {"request_timeout = 0", "request_timeout: expected a number of seconds from 1 to 600"},
      {"request_timeout = 601", "request_timeout: expected a number of seconds"},
      {"request_timeout = -5", "request_timeout: expected a number of seconds"},
      {"colour = blue", "colour: unknown setting"},
      {"guest password VMRA = 2473", "(unreadable key): unknown setting"},
  };
  for (const Case& c : cases) {
    log_.clear();
    Write(std::string("probe_host = probe.test\n") + c.line + "\nsite_host = site.test\n");
    tagDeploymentConfig config;
    EXPECT_FALSE(LoadDeploymentConfig(path_.c_str(), config)) << c.line;
    // The lines around the bad one still apply; the bad one changes nothing.
    EXPECT_EQ(config.szProbeHost, "probe.test") << c.line;
    EXPECT_EQ(config.szSiteHost, "site.test") << c.line;
    // The expected result is the defaults plus the two good lines, so a bad value that was stored,
    // even in part, shows up as a difference.
    tagDeploymentConfig defaults;
    defaults.szProbeHost = "probe.test";
    defaults.szSiteHost = "site.test";
    EXPECT_EQ(config.szLogonHost1, defaults.szLogonHost1) << c.line;
    EXPECT_EQ(config.szLogonHost2, defaults.szLogonHost2) << c.line;
    EXPECT_EQ(config.szWebServer, defaults.szWebServer) << c.line;
    EXPECT_EQ(config.szUpdatePage, defaults.szUpdatePage) << c.line;
    EXPECT_EQ(config.szGuestPassword, defaults.szGuestPassword) << c.line;
    EXPECT_EQ(config.szBankPassword, defaults.szBankPassword) << c.line;
    EXPECT_EQ(config.dwOfficialIds, defaults.dwOfficialIds) << c.line;
    EXPECT_EQ(config.szDeviceId, defaults.szDeviceId) << c.line;
    EXPECT_EQ(config.dwSendQueueLimit, defaults.dwSendQueueLimit) << c.line;
    EXPECT_EQ(config.dwRequestTimeout, defaults.dwRequestTimeout) << c.line;
    // Stops the test if nothing was logged, since log_[0] is read next.
    ASSERT_EQ(log_.size(), 1u) << c.line << "\n" << AllLog();
    EXPECT_NE(log_[0].find(path_ + ":2: " + c.logged), std::string::npos) << log_[0];
  }
}

TEST_F(ShellConfig, PasswordsNeverReachTheLog) {
  // Three of the four lines are refused, each in its own way: a value of 40 bytes, a line without
  // =, and an unknown key. The second line is valid, so its value is stored and logs nothing.
  Write(
      "guest_password = 0123456789012345678901234567890123456789\n"
      "bank_password = secret-bank\n"
      "bank_password secret-bank-2\n"
      "secret-bank-3 = x\n");
  tagDeploymentConfig c;
  EXPECT_FALSE(LoadDeploymentConfig(path_.c_str(), c));
  EXPECT_EQ(c.szBankPassword, "secret-bank");
  EXPECT_EQ(log_.size(), 3u) << AllLog();
  EXPECT_EQ(AllLog().find("0123456789"), std::string::npos) << AllLog();
  EXPECT_EQ(AllLog().find("secret"), std::string::npos) << AllLog();
}

TEST_F(ShellConfig, StartUpReadsTheFileOnceAndRefillsTheOfficialIds) {
  const tagDeploymentConfig saved = GetDeploymentConfig();

  // A named file that does not exist: the defaults, and a failure to report.
  EXPECT_FALSE(InitDeploymentConfig((dir_ + "/missing.conf").c_str()));
  // After the failed load the global settings hold the defaults, so the program can still run with
  // them.
  EXPECT_EQ(GetDeploymentConfig().szProbeHost, "localhost");
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("missing.conf: cannot open"), std::string::npos) << AllLog();

  Write("official_ids = 42, 43\nprobe_host = probe.test\n");
  EXPECT_TRUE(InitDeploymentConfig(path_.c_str()));
  EXPECT_EQ(GetDeploymentConfig().szProbeHost, "probe.test");
  EXPECT_EQ(g_GlobalUnits.m_nPlazaCount, 2);
  EXPECT_EQ(g_GlobalUnits.m_dwPlazaUserID[0], 42u);
  EXPECT_EQ(g_GlobalUnits.m_dwPlazaUserID[1], 43u);
  // The slot after the two ids reads zero, so no id of a longer list, such as the four defaults,
  // is left behind.
  EXPECT_EQ(g_GlobalUnits.m_dwPlazaUserID[2], 0u);

  // No file named and none at the default place: the defaults.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards oldXdg only
  // tells whether the variable was set.
  const std::string keep = oldXdg ? oldXdg : "";
  // Moves the default place into the temporary folder, so a real configuration of the user running
  // the tests is not read.
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(DefaultDeploymentConfigPath(), dir_ + "/ddz/ddz.conf");
  // A missing file counts as success here, while the named missing file above was a failure.
  EXPECT_TRUE(InitDeploymentConfig(nullptr));
  EXPECT_EQ(GetDeploymentConfig().szProbeHost, "localhost");
  EXPECT_EQ(g_GlobalUnits.m_nPlazaCount, 4);
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  // The settings go back before the reload, so that the id list is refilled from them and not from
  // this test's values.
  SetDeploymentConfig(saved);
  g_GlobalUnits.ReloadPlazaType();
}

TEST_F(ShellConfig, AFolderInThePlaceOfTheFileIsNamedAsSuch) {
  const tagDeploymentConfig saved = GetDeploymentConfig();
  tagDeploymentConfig config;
  // A value that differs from the default, so the check below can tell an untouched object from
  // one reset to the defaults.
  config.szProbeHost = "kept.test";
  EXPECT_FALSE(LoadDeploymentConfig(dir_.c_str(), config));
  EXPECT_EQ(config.szProbeHost, "kept.test");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_.back().find("is a directory"), std::string::npos) << AllLog();

  // At the default place, where nothing names it: said, and the defaults.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  // Makes ddz.conf itself a folder, along with its parent ddz.
  std::filesystem::create_directories(dir_ + "/ddz/ddz.conf");
  log_.clear();
  // Unlike a missing file at the default place, a folder there is reported as a failure.
  EXPECT_FALSE(InitDeploymentConfig(nullptr));
  EXPECT_EQ(GetDeploymentConfig().szProbeHost, "localhost");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_.back().find(dir_ + "/ddz/ddz.conf: is a directory"), std::string::npos)
      << AllLog();
  // Has to go before TearDown, whose rmdir would fail on a folder that still has something in it.
  std::filesystem::remove_all(dir_ + "/ddz");
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  SetDeploymentConfig(saved);
  g_GlobalUnits.ReloadPlazaType();
}

}  // namespace
