// A writer process killed with SIGKILL in the middle of a stream of bank collects: the store
// opens again sound, and every collect it acknowledged is there, none half done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/server/store/StoreFixture.h"

namespace {

class StoreCrashTest : public ddztest::StoreFixture {};

struct WriterRun {
  int64_t acknowledged = 0;  // lines read
  int64_t lastGold = -1;     // the purse the last line reported
  bool killed = false;
};

// Starts the writer, kills it once it has acknowledged `killAfter` collects of this run and
// reads what it wrote before it died.
WriterRun RunAndKill(const std::string& url, uint32_t userId, int killAfter) {
  WriterRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  const std::string id = std::to_string(userId);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(DDZ_STORE_CRASH_WRITER, DDZ_STORE_CRASH_WRITER, url.c_str(), id.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      ++run.acknowledged;
      run.lastGold = std::stoll(pending.substr(4, end - 4));
    }
    if (!run.killed && run.acknowledged >= killAfter) {
      kill(pid, SIGKILL);
      run.killed = true;  // keep reading: what it wrote before it died was acknowledged
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.killed = run.killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return run;
}

TEST_P(StoreCrashTest, AKilledWriterLosesNoAcknowledgedCollect) {
  constexpr int64_t kBank = 1'000'000;
  store::Account account;
  account.accounts = "collector";
  account.nickname = "collector";
  account.bankGold = kBank;
  ASSERT_EQ(store().createAccount(account, "h"), store::Outcome::Ok) << store().lastError();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  int64_t acknowledged = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    WriterRun run =
        RunAndKill(url(), account.userId, std::uniform_int_distribution(20, 200)(random));
    ASSERT_TRUE(run.killed) << "the writer ended before it was killed";
    ASSERT_GT(run.acknowledged, 0);
    acknowledged += run.acknowledged;
    EXPECT_EQ(run.lastGold, acknowledged);

    reopen();
    EXPECT_EQ(store().checkIntegrity(), "ok");
    auto after = store().findAccountById(account.userId);
    ASSERT_TRUE(after);
    // Every acknowledged collect is there; the one in flight when the writer died may have
    // committed before it could say so. None is half done.
    EXPECT_GE(after->gold, acknowledged);
    EXPECT_LE(after->gold, acknowledged + 1);
    EXPECT_EQ(after->gold + after->bankGold, kBank);
    acknowledged = after->gold;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCrashTest, testing::ValuesIn(ddztest::StoreKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
