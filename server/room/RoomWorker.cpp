/*
 * Hands jobs to one thread: Queue appends under the mutex and wakes Run, which takes them from the
 * front and runs each with the lock released, so a slow job never blocks Queue.
 */
#include "server/room/RoomWorker.h"

#include <utility>

namespace room {

void RoomWorker::Start(std::unique_ptr<store::IStore> store) {
  m_pStore = std::move(store);
  m_Thread = std::thread([this] { Run(); });
}

void RoomWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStopping = true;
  }
  m_Wake.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  m_pStore.reset();
}

void RoomWorker::Queue(Job job) {
  // Counted before the worker can see the job, so its decrement cannot come first and Pending
  // never drops below zero.
  ++m_nPending;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Jobs.push_back(std::move(job));
  }
  m_Wake.notify_one();
}

void RoomWorker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_bStopping || !m_Jobs.empty(); });
      if (m_Jobs.empty()) return;
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
    }
    job(*m_pStore);
    --m_nPending;
  }
}

}  // namespace room
