// The threads that do the logon services' blocking work (the store, the password hash), off
// the event loop. Each thread has a store object of its own, opened by URL when it starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store/Store.h"

namespace logon {

class Workers {
 public:
  using Job = std::function<void(store::IStore& store)>;

  Workers() = default;
  ~Workers() { Stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Opens one store per thread; false with `error` when any cannot be opened.
  bool Start(const std::string& storeUrl, int threads, std::string& error);
  // Runs the jobs queued so far, then ends the threads.
  void Stop();
  void Queue(Job job);
  // Jobs queued or running.
  int Pending() const { return m_nPending.load(); }

 private:
  void Run(store::IStore& store);

  std::vector<std::unique_ptr<store::IStore>> m_Stores;
  std::vector<std::thread> m_Threads;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<Job> m_Jobs;
  bool m_bStopping = false;
  std::atomic<int> m_nPending{0};
};

}  // namespace logon
