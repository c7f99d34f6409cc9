/*
 * Runs queued jobs on a fixed set of threads, each with a store that no other thread uses, so the
 * mutex only has to guard the queue and the stop flag. Start opens the stores, Queue hands over
 * jobs, and Stop lets the threads empty the queue before it joins them.
 */
#include "server/logon/Workers.h"

namespace logon {

bool Workers::Start(const std::string& storeUrl, int threads, std::string& error) {
  for (int i = 0; i < std::max(threads, 1); ++i) {
    std::unique_ptr<store::IStore> store = store::OpenStore(storeUrl, error);
    if (!store) {
      m_Stores.clear();
      return false;
    }
    m_Stores.push_back(std::move(store));
  }
  // Threads start only after the last store is open, so a failed open leaves none to join.
  for (auto& store : m_Stores) {
    store::IStore* own = store.get();
    m_Threads.emplace_back([this, own] { Run(*own); });
  }
  return true;
}

void Workers::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStopping = true;
  }
  m_Wake.notify_all();
  for (auto& thread : m_Threads) thread.join();
  m_Threads.clear();
  m_Stores.clear();
}

void Workers::Queue(Job job) {
  ++m_nPending;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Jobs.push_back(std::move(job));
  }
  m_Wake.notify_one();
}

void Workers::Run(store::IStore& store) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_bStopping || !m_Jobs.empty(); });
      if (m_Jobs.empty()) return;  // stopping, and nothing left
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
    }
    job(store);
    --m_nPending;
  }
}

}  // namespace logon
