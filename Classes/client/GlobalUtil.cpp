#include "client/GlobalUtil.h"

#include "table/AndroidUserItemSink.h"
#include "focus/Focus.h"
#include "client/GameClientDlg.h"
#include "table/TableFrameSink.h"

namespace {
GlobalUtil::SceneFactory g_pLeaveSceneFactory = nullptr;
}

CGameClientDlg* GlobalUtil::CreateMainScene(engine::Scene* pScene) {
  if (pScene == nullptr) return nullptr;
  // 1. The table and the two robots (A at chair 1, B at chair 2).
  engine::RefPtr<CTableFrameSink> pTable = CTableFrameSink::create();
  engine::RefPtr<CAndroidUserItemSink> pRobotA = CAndroidUserItemSink::create();
  engine::RefPtr<CAndroidUserItemSink> pRobotB = CAndroidUserItemSink::create();
  pRobotA->SetMeChairID(1);
  pRobotB->SetMeChairID(2);
  // 2. The controller in offline mode, its start button shown and focused.
  engine::RefPtr<CGameClientDlg> pDlg = CGameClientDlg::CreateLayer(false);
  // 3. Into the scene: the invisible layers first, the controller above them.
  pScene->addChild(pTable, 0, kTagTable);
  pScene->addChild(pRobotA, 0, kTagRobotA);
  pScene->addChild(pRobotB, 0, kTagRobotB);
  pScene->addChild(pDlg, kControllerZ, kTagController);
  // 4. The wiring.
  pDlg->SetTableFrameSink(pTable);
  pRobotA->SetTableFrameSink(pTable);
  pRobotB->SetTableFrameSink(pTable);
  pTable->SetGameClient(pDlg.get());
  pTable->SetGameAndroid(pRobotA.get(), pRobotB.get());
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
