#include "client/TableLayer.h"

#include <utility>

#include "shell/OptionLayer.h"

CTableClockLayer::CTableClockLayer() { setVisible(false); }

std::string CTableClockLayer::KeyOf(TimerID nTimerID) {
  return "table-clock-" + std::to_string(nTimerID);
}

ITableClock::TimerID CTableClockLayer::ScheduleRepeat(float fInterval, Callback fn) {
  if (!fn) return kNoTimer;
  const TimerID nTimerID = m_nNextID++;
  schedule(std::move(fn), KeyOf(nTimerID), fInterval);
  return nTimerID;
}

ITableClock::TimerID CTableClockLayer::ScheduleOnce(float fDelay, Callback fn) {
  if (!fn) return kNoTimer;
  const TimerID nTimerID = m_nNextID++;
  scheduleOnce(std::move(fn), KeyOf(nTimerID), fDelay);
  return nTimerID;
}

void CTableClockLayer::Cancel(TimerID nTimerID) {
  if (nTimerID != kNoTimer) unschedule(KeyOf(nTimerID));
}

engine::RefPtr<CTableLayer> CTableLayer::create() {
  engine::RefPtr<CTableLayer> pLayer = new CTableLayer();
  pLayer->m_pTable = CTableFrameSink::create(pLayer.get());
  return pLayer;
}

CTableLayer::~CTableLayer() { m_pTable.reset(); }

engine::RefPtr<CRobotLayer> CRobotLayer::create(WORD wChairID) {
  engine::RefPtr<CRobotLayer> pLayer = new CRobotLayer();
  pLayer->m_pRobot = CAndroidUserItemSink::create(pLayer.get());
  pLayer->m_pRobot->SetMeChairID(wChairID);
  // The robots of the options dialog's choice: the table's own, or the expert robots.
  pLayer->m_pRobot->SetExpert(engine::UserDefault::get().getBoolForKey(COptionLayer::kRobotKey));
  // The frames run in real time here: the expert thinks on a worker, not on the screen's thread.
  pLayer->m_pRobot->SetExpertOffThread(true);
  return pLayer;
}

CRobotLayer::~CRobotLayer() { m_pRobot.reset(); }
