#include "net/engine/EngineSocketPump.h"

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

}  // namespace

EngineSocketPump::EngineSocketPump(engine::Scheduler* scheduler)
    : m_pScheduler(scheduler), m_Anchor(new engine::Object()) {}

EngineSocketPump::~EngineSocketPump() {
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
  s->schedule(
      m_Anchor.get(), [target](float dt) { target->SocketFrameHandler(dt); }, KeyOf(socket), 0.0f,
      engine::Scheduler::kRepeatForever, 0.0f, false);
}

void EngineSocketPump::UnschedulePump(ClientSocket& socket) {
  if (engine::Scheduler* s = Resolve()) s->unschedule(m_Anchor.get(), KeyOf(socket));
}

void RouteNetLogToEngine() { net::SetLogSink(&ToEngineLog); }
