#include "table/TableClock.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {
// The engine scheduler's rules, so that both clocks fire the same frames.
constexpr float kEpsilon = 1e-5f;  // slack on a due time
constexpr int kMaxCatchUp = 16;    // runs of one callback in a single frame
constexpr double kFrameSlack = 1e-9;
}  // namespace

ITableClock::TimerID CVirtualTableClock::ScheduleRepeat(float fInterval, Callback fn) {
  return Add(fInterval, 0, false, std::move(fn));
}

ITableClock::TimerID CVirtualTableClock::ScheduleOnce(float fDelay, Callback fn) {
  return Add(0, fDelay, true, std::move(fn));
}

ITableClock::TimerID CVirtualTableClock::SchedulePump(float fInterval, Callback fn,
                                                      IdleTest fnIdle) {
  return Add(fInterval, 0, false, std::move(fn), std::move(fnIdle));
}

ITableClock::TimerID CVirtualTableClock::Add(float fInterval, float fDelay, bool bOnce, Callback fn,
                                             IdleTest fnIdle) {
  if (!fn) return kNoTimer;
  const TimerID nTimerID = m_nNextID++;
  m_Timers.push_back(tagTimer{nTimerID, std::move(fn), std::move(fnIdle), std::max(0.0f, fInterval),
                              std::max(0.0f, fDelay), 0, 0, bOnce, false});
  m_nLive++;
  return nTimerID;
}

std::size_t CVirtualTableClock::IndexOf(TimerID nTimerID) const {
  if (nTimerID == kNoTimer) return m_Timers.size();
  // Ids grow in the order of the entries.
  auto it = std::lower_bound(m_Timers.begin(), m_Timers.end(), nTimerID,
                             [](const tagTimer& t, TimerID n) { return t.nTimerID < n; });
  if (it == m_Timers.end() || it->nTimerID != nTimerID || it->bRemoved) return m_Timers.size();
  return static_cast<std::size_t>(it - m_Timers.begin());
}

bool CVirtualTableClock::IsScheduled(TimerID nTimerID) const {
  return IndexOf(nTimerID) < m_Timers.size();
}

void CVirtualTableClock::Cancel(TimerID nTimerID) {
  const std::size_t nIndex = IndexOf(nTimerID);
  if (nIndex < m_Timers.size()) Remove(m_Timers[nIndex]);
  if (!m_bInFrame) Compact();
}

void CVirtualTableClock::Remove(tagTimer& Timer) {
  Timer.bRemoved = true;
  m_nLive--;
  m_nRemoved++;
}

void CVirtualTableClock::Compact() {
  if (m_nRemoved == 0) return;
  m_Timers.erase(std::remove_if(m_Timers.begin(), m_Timers.end(),
                                [](const tagTimer& t) { return t.bRemoved; }),
                 m_Timers.end());
  m_nRemoved = 0;
}

void CVirtualTableClock::Advance(double dSeconds) {
  assert(!m_bInFrame);
  if (dSeconds <= 0) return;
  m_dPending += dSeconds;
  const float fFrame = static_cast<float>(kFrameSeconds);
  while (m_dPending + kFrameSlack >= kFrameSeconds) {
    // Idle pumps stay idle until a callback runs, which only a stepped frame does.
    if (PumpsIdle()) {
      PassFrames(fFrame);
      if (m_dPending + kFrameSlack < kFrameSeconds) break;
    }
    m_dPending -= kFrameSeconds;
    StepFrame(fFrame);
  }
  if (m_dPending < 0) m_dPending = 0;
}

bool CVirtualTableClock::PumpsIdle() const {
  for (const tagTimer& Timer : m_Timers)
    if (!Timer.bRemoved && Timer.fnIdle && !Timer.fnIdle()) return false;
  return true;
}

void CVirtualTableClock::PassFrames(float fSeconds) {
  // Nothing is scheduled or cancelled while frames pass: the live entries are fixed, and so
  // are the due times of those that are not pumps (they do not run).
  m_PassPumps.clear();
  m_PassOthers.clear();
  for (tagTimer& Timer : m_Timers) {
    if (Timer.bRemoved) continue;
    if (Timer.fnIdle) {
      m_PassPumps.push_back(&Timer);
    } else {
      const float fDue = (Timer.nRuns == 0 && Timer.fDelay > 0) ? Timer.fDelay : Timer.fInterval;
      m_PassOthers.push_back({&Timer.fElapsed, fDue});
    }
  }
  while (m_dPending + kFrameSlack >= kFrameSeconds) {
    // Step 1. Due times as StepFrame computes them: is anything but a pump due?
    for (const tagPassing& Other : m_PassOthers)
      if (!(*Other.pElapsed + fSeconds + kEpsilon < Other.fDue)) return;
    // Step 2. The frame's arithmetic, the pumps' runs counted but not called.
    m_dPending -= kFrameSeconds;
    for (const tagPassing& Other : m_PassOthers) *Other.pElapsed += fSeconds;
    for (tagTimer* pPump : m_PassPumps) {
      tagTimer& Timer = *pPump;
      Timer.fElapsed += fSeconds;
      for (int n = 0; n < kMaxCatchUp; n++) {
        const float fDue = (Timer.nRuns == 0 && Timer.fDelay > 0) ? Timer.fDelay : Timer.fInterval;
        if (Timer.fElapsed + kEpsilon < fDue) break;
        Timer.fElapsed = fDue > 0 ? Timer.fElapsed - fDue : 0;
        Timer.nRuns++;
        if (Timer.fInterval <= 0) break;
      }
    }
    m_dElapsed += fSeconds;
    m_nFrames++;
  }
}

void CVirtualTableClock::StepFrame(float fSeconds) {
  assert(!m_bInFrame);
  if (fSeconds < 0) fSeconds = 0;
  m_bInFrame = true;
  // Entries scheduled during this frame sit behind nCount and wait for the next one.
  const std::size_t nCount = m_Timers.size();
  for (std::size_t i = 0; i < nCount; i++) {
    tagTimer& Timer = m_Timers[i];  // stays put while callbacks schedule more
    if (Timer.bRemoved) continue;
    Timer.fElapsed += fSeconds;
    for (int n = 0; n < kMaxCatchUp && !Timer.bRemoved; n++) {
      const float fDue = (Timer.nRuns == 0 && Timer.fDelay > 0) ? Timer.fDelay : Timer.fInterval;
      if (Timer.fElapsed + kEpsilon < fDue) break;
      const float fArg = fDue > 0 ? fDue : Timer.fElapsed;
      Timer.fElapsed = fDue > 0 ? Timer.fElapsed - fDue : 0;
      Timer.nRuns++;
      if (Timer.bOnce) Remove(Timer);
      Timer.fn(fArg);
      if (Timer.bOnce || Timer.bRemoved || Timer.fInterval <= 0) break;
    }
  }
  m_bInFrame = false;
  Compact();
  m_dElapsed += fSeconds;
  m_nFrames++;
}
