// The in-process table and its robot seats inside an engine scene.
//
// The table and the robots need no engine: they run on an ITableClock. Here that clock is the
// engine scheduler of an invisible layer, one layer per object, so each pump and each robot
// timer is one entry of the scheduler, scheduled when the object asks for it: the objects'
// callbacks interleave with every other node's timers in the order they were scheduled, they
// wait while their layer is not part of a running scene, and leaving the scene cancels them.
//
// Each layer owns its object and destroys it first in its own destructor, so the object
// cancels its callbacks while its clock still exists.
#pragma once

#include <memory>
#include <string>

#include "engine/Node.h"
#include "table/AndroidUserItemSink.h"
#include "table/TableClock.h"
#include "table/TableFrameSink.h"

// An invisible layer whose scheduler serves as an ITableClock.
class CTableClockLayer : public engine::Layer, public ITableClock {
 public:
  TimerID ScheduleRepeat(float fInterval, Callback fn) override;
  TimerID ScheduleOnce(float fDelay, Callback fn) override;
  void Cancel(TimerID nTimerID) override;

 protected:
  CTableClockLayer();

 private:
  // The scheduler's key of a timer.
  static std::string KeyOf(TimerID nTimerID);
  TimerID m_nNextID = 1;
};

// The layer of the table (kTagTable in the offline scene).
class CTableLayer final : public CTableClockLayer {
 public:
  // A new table with its pump scheduled on the layer (paused until the layer runs).
  static engine::RefPtr<CTableLayer> create();
  ~CTableLayer() override;
  CTableFrameSink* GetTable() const { return m_pTable.get(); }

 private:
  CTableLayer() = default;
  std::unique_ptr<CTableFrameSink> m_pTable;
};

// The layer of one robot seat (kTagRobotA, kTagRobotB in the offline scene).
class CRobotLayer final : public CTableClockLayer {
 public:
  // A new robot at wChairID with its pump scheduled on the layer (paused until it runs).
  static engine::RefPtr<CRobotLayer> create(WORD wChairID);
  ~CRobotLayer() override;
  CAndroidUserItemSink* GetRobot() const { return m_pRobot.get(); }

 private:
  CRobotLayer() = default;
  std::unique_ptr<CAndroidUserItemSink> m_pRobot;
};
