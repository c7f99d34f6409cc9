// The thread that does a room server's blocking work off the event loop: the password check
// of a room logon, the room's registration and heartbeat, and the finished games. It owns a
// store of its own; jobs run one at a time in the order queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/store/Store.h"

namespace room {

class RoomWorker {
 public:
  using Job = std::function<void(store::IStore& store)>;

  RoomWorker() = default;
  ~RoomWorker() { Stop(); }
  RoomWorker(const RoomWorker&) = delete;
  RoomWorker& operator=(const RoomWorker&) = delete;

  // Runs on `store` (owned from now on).
  void Start(std::unique_ptr<store::IStore> store);
  // Runs the jobs queued so far, then ends the thread.
  void Stop();
  void Queue(Job job);
  int Pending() const { return m_nPending.load(); }

 private:
  void Run();

  std::unique_ptr<store::IStore> m_pStore;
  std::thread m_Thread;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<Job> m_Jobs;
  bool m_bStopping = false;
  std::atomic<int> m_nPending{0};
};

}  // namespace room
