#include "client/GlobalUtil.h"

#include "client/GameClientDlg.h"
#include "client/TableLayer.h"
#include "focus/Focus.h"

namespace {
GlobalUtil::SceneFactory g_pLeaveSceneFactory = nullptr;
}

CGameClientDlg* GlobalUtil::CreateMainScene(engine::Scene* pScene) {
  if (pScene == nullptr) return nullptr;
  // 1. The table and the two robots (A at chair 1, B at chair 2), each on its own invisible
  //    layer, whose scheduler runs its pump and timers.
  engine::RefPtr<CTableLayer> pTableLayer = CTableLayer::create();
  engine::RefPtr<CRobotLayer> pRobotLayerA = CRobotLayer::create(1);
  engine::RefPtr<CRobotLayer> pRobotLayerB = CRobotLayer::create(2);
  CTableFrameSink* pTable = pTableLayer->GetTable();
  CAndroidUserItemSink* pRobotA = pRobotLayerA->GetRobot();
  CAndroidUserItemSink* pRobotB = pRobotLayerB->GetRobot();
  // 2. The controller in offline mode, its start button shown and focused.
  engine::RefPtr<CGameClientDlg> pDlg = CGameClientDlg::CreateLayer(false);
  // 3. Into the scene: the invisible layers first, the controller above them.
  pScene->addChild(pTableLayer, 0, kTagTable);
  pScene->addChild(pRobotLayerA, 0, kTagRobotA);
  pScene->addChild(pRobotLayerB, 0, kTagRobotB);
  pScene->addChild(pDlg, kControllerZ, kTagController);
  // 4. The wiring.
  pDlg->SetTableFrameSink(pTable);
  pRobotA->SetTableFrameSink(pTable);
  pRobotB->SetTableFrameSink(pTable);
  pTable->SetGameClient(pDlg.get());
  pTable->SetGameAndroid(pRobotA, pRobotB);
  return pDlg.get();
}

void GlobalUtil::SetLeaveSceneFactory(SceneFactory pFactory) { g_pLeaveSceneFactory = pFactory; }

void GlobalUtil::LeaveOfflineGame() {
  engine::Director* pDirector = engine::Director::get();
  if (pDirector == nullptr) return;
  CFocusMain::GetInstance()->DelAll();
  if (g_pLeaveSceneFactory != nullptr) {
    engine::RefPtr<engine::Scene> pScene = g_pLeaveSceneFactory();
    if (pScene != nullptr) {
      pDirector->replaceScene(pScene);
      return;
    }
  }
  pDirector->end();
}
