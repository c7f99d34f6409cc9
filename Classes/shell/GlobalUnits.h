// Process-wide state: the logged-on user, the official account ids, the lucky-hand block and
// the network line; the two level rules of the platform; name to IPv4 address translation.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// The logged-on user; a plain record copied whole by value. All zero until the first logon.
struct tagGlobalUserData {
  uint16_t wFaceID;
  uint8_t cbUserFlag;
  uint8_t cbMemberOrder;  // member (VIP) order 0-4
  uint32_t dwUserID;
  uint32_t dwGameID;  // shown as "0%d"
  char szAccounts[32];
  char szPassword[33];  // as typed at logon; requests carry its digest
  char szNickName[32];  // GB18030
  int32_t lGold;
  int32_t lBankGold;
  int32_t lCoupon[3];
  uint32_t dwExperience;
  int32_t lGameFrameData[21];  // body of game-frame message 552
  uint32_t dwHeadIndex;        // head picture 1-5
  int32_t lHonorData[16];

  // Level 1-30 of dwExperience; 0 above the last band.
  int GetLevel() const;
};

static_assert(std::is_trivially_copyable_v<tagGlobalUserData>);

inline constexpr int kPlazaUserIdCapacity = 255;
inline constexpr int kLuckHandInfoSize = 180;
inline constexpr int kReplaceTextSize = 32;

class CGlobalUnits {
 public:
  // Zeroes every member, appends the official ids (InitPlazaType), sets line 3.
  CGlobalUnits();
  virtual ~CGlobalUnits();
  CGlobalUnits(const CGlobalUnits&) = delete;
  CGlobalUnits& operator=(const CGlobalUnits&) = delete;

  // Appends the configured official account ids to m_dwPlazaUserID and adds their number to
  // m_nPlazaCount (four with the default settings); ids beyond the capacity are dropped.
  void InitPlazaType();
  // Empties the official id list and runs InitPlazaType again: start-up, after the
  // deployment settings have been read.
  void ReloadPlazaType();

  // Resolves the first-line, second-line and probe host names of the settings and sets
  // m_wNetworkType to 1 if the probe's address equals the first line's, else 2 if it equals
  // the second line's, else 3. Returns the probe's address (network byte order). Runs on
  // the logon screen's worker thread; writes only m_wNetworkType.
  uint32_t AutoNetworkType();

  // Sum of the three coupon counters.
  int32_t GetUseerCoupon() const;

  tagGlobalUserData m_GlobalUserData;
  char m_szSiteText[kReplaceTextSize];   // replaces the site host name in system messages
  char m_szBrandText[kReplaceTextSize];  // replaces the product name in system messages
  uint32_t m_dwPlazaUserID[kPlazaUserIdCapacity];
  int32_t m_nPlazaCount;
  uint8_t m_LuckHandInfo[kLuckHandInfoSize];
  // 1, 2 or 3. Written by the worker thread, read by the main thread: atomic.
  std::atomic<uint16_t> m_wNetworkType;
};

extern CGlobalUnits g_GlobalUnits;

// IPv4 address of `name` in network byte order: a dotted address is converted directly
// (without the resolver), any other name is resolved and the first answer returned;
// 0xFFFFFFFF when neither works.
uint32_t TranslateAddr(const char* name);

// How many times TranslateAddr has consulted the system resolver (diagnostics and tests).
unsigned TranslateAddrResolverCalls();

// Title (GB18030) of a score on the player card: the title of the highest threshold that
// `lScore` reaches; a negative score gets the first title. The table is built on first use.
const char* GetDefaultLevelTitle(long lScore);
