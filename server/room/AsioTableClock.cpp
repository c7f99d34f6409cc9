#include "server/room/AsioTableClock.h"

#include <chrono>
#include <utility>

namespace room {
namespace {

// An interval of 0 runs once a frame of the engine's scheduler: 1/60 s here.
constexpr float kFrameSeconds = 1.0f / 60.0f;

}  // namespace

std::chrono::steady_clock::duration AsioTableClock::Real(float fSeconds) const {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(fSeconds / m_dSpeed));
}

AsioTableClock::~AsioTableClock() {
  for (auto& [id, entry] : m_Timers) {
    entry->bCancelled = true;
    entry->timer.cancel();
  }
}

ITableClock::TimerID AsioTableClock::ScheduleRepeat(float fInterval, Callback fn) {
  return Add(fInterval > 0 ? fInterval : kFrameSeconds, false, std::move(fn));
}

ITableClock::TimerID AsioTableClock::ScheduleOnce(float fDelay, Callback fn) {
  return Add(fDelay > 0 ? fDelay : 0.0f, true, std::move(fn));
}

ITableClock::TimerID AsioTableClock::SchedulePump(float fInterval, Callback fn, IdleTest fnIdle) {
  return Add(fInterval > 0 ? fInterval : kFrameSeconds, false, std::move(fn), std::move(fnIdle));
}

void AsioTableClock::WakePump(TimerID nTimerID) {
  auto it = m_Timers.find(nTimerID);
  if (it == m_Timers.end() || !it->second->bAsleep) return;
  const std::shared_ptr<Entry>& entry = it->second;
  entry->bAsleep = false;
  entry->timer.expires_after(std::chrono::steady_clock::duration::zero());
  Arm(nTimerID, entry);
}

std::size_t AsioTableClock::GetSleepingPumpCount() const {
  std::size_t n = 0;
  for (const auto& [id, entry] : m_Timers) n += entry->bAsleep ? 1 : 0;
  return n;
}

void AsioTableClock::Cancel(TimerID nTimerID) {
  auto it = m_Timers.find(nTimerID);
  if (it == m_Timers.end()) return;
  it->second->bCancelled = true;
  it->second->timer.cancel();
  m_Timers.erase(it);
}

ITableClock::TimerID AsioTableClock::Add(float fSeconds, bool bOnce, Callback fn, IdleTest fnIdle) {
  auto entry = std::make_shared<Entry>(m_Loop);
  entry->fn = std::move(fn);
  entry->fnIdle = std::move(fnIdle);
  entry->fInterval = fSeconds;
  entry->bOnce = bOnce;
  const TimerID id = m_nNextID++;
  m_Timers.emplace(id, entry);
  entry->timer.expires_after(Real(fSeconds));
  Arm(id, entry);
  return id;
}

void AsioTableClock::Arm(TimerID nTimerID, const std::shared_ptr<Entry>& entry) {
  // The handler holds the entry, not the clock: a cancelled entry (or one whose clock is
  // gone) only sees its flag.
  entry->timer.async_wait([this, nTimerID, entry](const asio::error_code& error) {
    if (error || entry->bCancelled) return;
    if (entry->bOnce) {
      m_Timers.erase(nTimerID);
      entry->bCancelled = true;
      entry->fn(entry->fInterval);
      return;
    }
    // Due times follow the schedule, not the run: a late run does not shift the next one.
    entry->timer.expires_at(entry->timer.expiry() + Real(entry->fInterval));
    if (entry->timer.expiry() < std::chrono::steady_clock::now())
      entry->timer.expires_after(Real(entry->fInterval));
    Callback fn = entry->fn;  // the callback may cancel its own entry
    fn(entry->fInterval);
    if (entry->bCancelled) return;
    if (entry->fnIdle && entry->fnIdle()) {
      entry->bAsleep = true;  // until WakePump
      return;
    }
    Arm(nTimerID, entry);
  });
}

}  // namespace room
