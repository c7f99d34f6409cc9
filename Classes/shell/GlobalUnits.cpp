/*
 * Holds the process-wide user state in g_GlobalUnits and the lookups around it: level, coupon sum,
 * score title, and host names turned into IPv4 addresses. The official ids are copied from the
 * deployment settings, first by the constructor and again by ReloadPlazaType once
 * InitDeploymentConfig has stored what it read. AutoNetworkType compares resolved addresses to
 * pick the network line and may block in the resolver; its choice reaches other threads through
 * the atomic m_wNetworkType.
 */
#include "shell/GlobalUnits.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <iterator>
#include <string>

#include "shell/DeploymentConfig.h"
#include "texts/BuiltinTexts.h"

CGlobalUnits g_GlobalUnits;

namespace {

// Upper bounds (inclusive) of the experience bands of levels 1 to 30.
constexpr uint32_t kLevelUpper[30] = {
    30,     85,      235,     530,     1020,    2100,    3870,    6585,    10535,   16040,
    46945,  66460,   91505,   123050,  162130,  209855,  267415,  336080,  417190,  512175,
    933785, 1124715, 1343540, 1592840, 1875330, 2193825, 2551270, 2950715, 3395330, 3888395};

struct ScoreTitle {
  long lThreshold;
  const char* pszTitle;  // GB18030
};

// Atomic, since TranslateAddr can run on a worker thread while another thread reads the count.
std::atomic<unsigned> g_resolverCalls{0};

}  // namespace

// The first band whose upper bound is not below the experience wins, which needs kLevelUpper in
// ascending order: 30 gives level 1, 31 gives level 2, and 3888396 lies above every band and gives
// 0.
int tagGlobalUserData::GetLevel() const {
  for (int i = 0; i < 30; ++i)
    if (dwExperience <= kLevelUpper[i]) return i + 1;
  return 0;
}

CGlobalUnits::CGlobalUnits()
    : m_GlobalUserData{},
      m_szSiteText{},
      m_szBrandText{},
      m_dwPlazaUserID{},
      m_nPlazaCount(0),
      m_LuckHandInfo{},
      m_wNetworkType(3) {
  InitPlazaType();
}

CGlobalUnits::~CGlobalUnits() = default;

// Appends without clearing, so a second call on its own would list the ids twice; ReloadPlazaType
// resets the count first.
void CGlobalUnits::InitPlazaType() {
  for (uint32_t id : GetDeploymentConfig().dwOfficialIds) {
    if (m_nPlazaCount >= kPlazaUserIdCapacity) break;
    m_dwPlazaUserID[m_nPlazaCount++] = id;
  }
}

void CGlobalUnits::ReloadPlazaType() {
  std::memset(m_dwPlazaUserID, 0, sizeof m_dwPlazaUserID);
  m_nPlazaCount = 0;
  InitPlazaType();
}

uint32_t CGlobalUnits::AutoNetworkType() {
  // Copies of the names: the settings are not written once workers run, but the copies keep
  // this thread independent of the settings' storage.
  const tagDeploymentConfig& config = GetDeploymentConfig();
  const std::string line1 = config.szLogonHost1;
  const std::string line2 = config.szLogonHost2;
  const std::string probe = config.szProbeHost;

  const uint32_t addr1 = TranslateAddr(line1.c_str());
  const uint32_t addr2 = TranslateAddr(line2.c_str());
  const uint32_t probeAddr = TranslateAddr(probe.c_str());
  uint16_t line = 3;
  if (probeAddr == addr1) {
    line = 1;
  } else if (probeAddr == addr2) {
    line = 2;
  }
  // Stored once from a local, so that a reader on another thread never sees the provisional 3
  // while the comparison is still open.
  m_wNetworkType.store(line);
  return probeAddr;
}

int32_t CGlobalUnits::GetUseerCoupon() const {
  // Summed in 64 bits and wrapped once, so that no intermediate sum overflows.
  int64_t sum = 0;
  for (int32_t c : m_GlobalUserData.lCoupon) sum += c;
  // The cast through uint32_t keeps the low 32 bits: counters of 2000000000, 2000000000 and 0 sum
  // to 4000000000, which is returned as -294967296.
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

uint32_t TranslateAddr(const char* name) {
  if (name == nullptr) return 0xFFFFFFFFu;
  in_addr dotted{};
  if (inet_pton(AF_INET, name, &dotted) == 1) return dotted.s_addr;

  g_resolverCalls.fetch_add(1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Names one socket type, since getaddrinfo may otherwise list the same address once for each
  // type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return 0xFFFFFFFFu;
  uint32_t addr = 0xFFFFFFFFu;
  for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
      addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  freeaddrinfo(result);
  return addr;
}

unsigned TranslateAddrResolverCalls() { return g_resolverCalls.load(); }

const char* GetDefaultLevelTitle(long lScore) {
  static const ScoreTitle kTitles[] = {{0, txt::TITLE_0},
                                       {100, txt::TITLE_100},
                                       {300, txt::TITLE_300},
                                       {500, txt::TITLE_500},
                                       {700, txt::TITLE_700},
                                       {1000, txt::TITLE_1000},
                                       {3000, txt::TITLE_3000},
                                       {5000, txt::TITLE_5000},
                                       {7000, txt::TITLE_7000},
                                       {10000, txt::TITLE_10000},
                                       {30000, txt::TITLE_30000},
                                       {50000, txt::TITLE_50000},
                                       {100000, txt::TITLE_100000},
                                       {300000, txt::TITLE_300000},
                                       {500000, txt::TITLE_500000},
                                       {1000000, txt::TITLE_1000000},
                                       {1500000, txt::TITLE_1500000},
                                       {2000000, txt::TITLE_2000000},
                                       {2500000, txt::TITLE_2500000},
                                       {3000000, txt::TITLE_3000000},
                                       {3500000, txt::TITLE_3500000},
                                       {4000000, txt::TITLE_4000000}};
  static_assert(std::size(kTitles) == 22);
  const char* title = kTitles[0].pszTitle;
  // Runs to the end on purpose: the table ascends, so the last threshold reached decides. A score
  // of 650 passes 0, 100, 300 and 500 and gets TITLE_500; a new row must keep this order.
  for (const ScoreTitle& t : kTitles)
    if (lScore >= t.lThreshold) title = t.pszTitle;
  return title;
}
