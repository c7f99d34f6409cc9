#include "net/engine/EngineSocketPump.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Director.h"
#include "engine/Log.h"
#include "net/NetLog.h"

namespace {

std::string KeyOf(const ClientSocket& socket) {
  char key[48];
  std::snprintf(key, sizeof key, "ClientSocket.pump.%p", static_cast<const void*>(&socket));
  return key;
}

void ToEngineLog(const char* line) { engine::log("%s", line); }

// One pump run a frame, then the whole frames already held, in order, for at most this long:
// a room that announces hundreds of users at once is not read at one message a frame.
constexpr std::chrono::microseconds kHeldFramesBudget{4000};

void PumpFrame(ClientSocket& socket, float dt) {
  socket.SocketFrameHandler(dt);
  const auto start = std::chrono::steady_clock::now();
  // A handler may close the connection or stop the pump; each frame is a fresh check.
  while (socket.IsConnected() && socket.IsPumpScheduled() &&
         std::chrono::steady_clock::now() - start < kHeldFramesBudget && socket.ProcessFrame()) {
  }
}

}  // namespace

EngineSocketPump::EngineSocketPump(engine::Scheduler* scheduler)
    : m_pScheduler(scheduler), m_Anchor(new engine::Object()) {}

EngineSocketPump::~EngineSocketPump() {
  for (size_t i = 0; i < m_Held.size(); ++i) engine::Director::holdRealTime(false);
  if (engine::Scheduler* s = Resolve()) s->unscheduleAllForTarget(m_Anchor.get());
}

engine::Scheduler* EngineSocketPump::Resolve() const {
  if (m_pScheduler != nullptr) return m_pScheduler;
  engine::Director* director = engine::Director::get();
  return director != nullptr ? &director->scheduler() : nullptr;
}

void EngineSocketPump::SchedulePump(ClientSocket& socket) {
  engine::Scheduler* s = Resolve();
  if (s == nullptr) {
    net::NetLog("EngineSocketPump: no engine scheduler, the channel is not pumped");
    return;
  }
  ClientSocket* target = &socket;
  // An open connection waits on a real peer: a headless run keeps to real time meanwhile.
  if (m_Held.insert(target).second) engine::Director::holdRealTime(true);
  s->schedule(
      m_Anchor.get(), [target](float dt) { PumpFrame(*target, dt); }, KeyOf(socket), 0.0f,
      engine::Scheduler::kRepeatForever, 0.0f, false);
}

void EngineSocketPump::UnschedulePump(ClientSocket& socket) {
  if (engine::Scheduler* s = Resolve()) s->unschedule(m_Anchor.get(), KeyOf(socket));
  if (m_Held.erase(&socket) > 0) engine::Director::holdRealTime(false);
}

void RouteNetLogToEngine() { net::SetLogSink(&ToEngineLog); }
