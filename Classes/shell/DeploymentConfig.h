// Deployment settings: the servers, passwords, official accounts and device id that belong to
// a deployment rather than to the program. One text file of "key = value" lines, read once
// at start-up; every setting that the file does not give keeps its default.
//
//   # comment (whole lines only: values may contain '#')
//   logon_host_1   = 127.0.0.1          logon server, network line 1 (port 9001)
//   logon_host_2   = 127.0.0.1          logon server, network line 2
//   probe_host     = localhost          network-line probe
//   web_server     = http://127.0.0.1:8080   version page and payment pages
//   update_page    =                    download page of a new version (empty: web_server/)
//   guest_password = ...                password of device accounts (1-32 bytes)
//   bank_password  = ...                bank password of device accounts (1-32 bytes)
//   official_ids   = 10000, 10001, 10002, 10003   official account user ids (up to 255)
//   site_host      = www.example.com    web site host name replaced in system messages
//   device_id      =                    decimal digits (up to 29); empty: derived from the machine
//   content_dir    =                    folder of pictures, sheets, fonts and sounds; empty: found
//                                       by the program (beside it, or the build's)
//   send_queue_limit = 262144           bytes a connection may hold unwritten (4096 to
//                                       67108864); past it the connection fails
//   request_timeout  = 15               seconds a request to the logon server waits for its
//                                       answer (1 to 600); then it gives up
//
// A malformed line or an unknown key logs "FILE:LINE: ..." and keeps the default. Passwords
// are never logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagDeploymentConfig {
  std::string szLogonHost1 = "127.0.0.1";
  std::string szLogonHost2 = "127.0.0.1";
  std::string szProbeHost = "localhost";
  std::string szWebServer = "http://127.0.0.1:8080";  // no trailing '/'
  std::string szUpdatePage;                           // empty: szWebServer + "/"
  std::string szGuestPassword = "VMRA2473";
  std::string szBankPassword = "530217";
  std::vector<uint32_t> dwOfficialIds = {10000, 10001, 10002, 10003};
  std::string szSiteHost = "www.example.com";
  std::string szDeviceId;                  // empty: derived from the machine's id
  std::string szContentDir;                // empty: the program finds its content folder
  uint32_t dwSendQueueLimit = 256 * 1024;  // bytes
  uint32_t dwRequestTimeout = 15;          // seconds

  // The page that a version update opens.
  std::string UpdatePage() const { return szUpdatePage.empty() ? szWebServer + "/" : szUpdatePage; }
};

// The largest lengths the wire records can carry.
inline constexpr size_t kMaxConfigPasswordLength = 32;  // 33-byte fields with the zero
inline constexpr size_t kMaxConfigDeviceIdLength = 29;  // "VM" + id in a 32-byte account
inline constexpr size_t kMaxConfigOfficialIds = 255;
inline constexpr uint32_t kMinConfigSendQueueLimit = 4096;
inline constexpr uint32_t kMaxConfigSendQueueLimit = 64u * 1024 * 1024;
inline constexpr uint32_t kMaxConfigRequestTimeout = 600;

// Reads `path` over the defaults in `config`. False when the file cannot be opened (logged;
// `config` unchanged) or when any line was rejected (each logged; the other lines apply).
bool LoadDeploymentConfig(const char* path, tagDeploymentConfig& config);

// The default file: $XDG_CONFIG_HOME/ddz/ddz.conf, else $HOME/.config/ddz/ddz.conf.
std::string DefaultDeploymentConfigPath();

// Start-up: reads `path` (or, when null, the default file if it exists; no file means the
// defaults) into the process-wide settings, then refills the official ids of g_GlobalUnits.
// Returns false when a named file is missing or has rejected lines. Call once, on the main
// thread, before any screen or worker thread reads the settings.
bool InitDeploymentConfig(const char* path);

// The process-wide settings (the defaults until InitDeploymentConfig has run).
const tagDeploymentConfig& GetDeploymentConfig();

// Replaces the process-wide settings; for start-up code and tests, before workers start.
void SetDeploymentConfig(const tagDeploymentConfig& config);
