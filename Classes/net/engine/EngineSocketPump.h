// Hooks the channel onto the engine: runs each open ClientSocket's pump on the engine
// scheduler every frame (interval 0, not paused), then hands on, in order, the whole frames
// the channel already holds within a small time budget (a few milliseconds), and routes the network
// layer's log lines into engine::log. Kept apart from `net` so that the codec and the channel link
// without the engine (the loopback peer, a server).
#pragma once

#include <set>

#include "engine/Object.h"
#include "engine/Scheduler.h"
#include "net/ClientSocket.h"

class EngineSocketPump : public SocketPumpHost {
 public:
  // scheduler nullptr: the scheduler of the Director current at each call.
  explicit EngineSocketPump(engine::Scheduler* scheduler = nullptr);
  ~EngineSocketPump() override;

  void SchedulePump(ClientSocket& socket) override;
  void UnschedulePump(ClientSocket& socket) override;

 private:
  engine::Scheduler* Resolve() const;

  engine::Scheduler* m_pScheduler;
  engine::RefPtr<engine::Object> m_Anchor;  // the schedule entries' target
  std::set<const ClientSocket*> m_Held;     // sockets pumped, each holding real time once
};

// From now on NetLog lines go to engine::log.
void RouteNetLogToEngine();
