// GlobalUtil: assembly of an offline game in one scene, and the way out of it.
//
// CreateMainScene puts the in-process table, the two robot seats (chairs 1 and 2) and the
// game controller in offline mode (chair 0, with its table screen) into an empty scene and
// wires them to each other. The table and each robot sit on an invisible layer of their own
// (client/TableLayer.h: CTableLayer at kTagTable, CRobotLayer at kTagRobotA and kTagRobotB)
// that owns it and runs it. The four layers live exactly as long as the scene.
#pragma once

#include "engine/Engine.h"

class CGameClientDlg;

class GlobalUtil {
 public:
  static constexpr int kControllerZ = 100;
  static constexpr int kTagTable = 7001;
  static constexpr int kTagRobotA = 7002;
  static constexpr int kTagRobotB = 7003;
  static constexpr int kTagController = 7004;

  // Builds the offline game in `pScene` and returns the controller (its start button shown
  // and focused). nullptr for a null scene.
  static CGameClientDlg* CreateMainScene(engine::Scene* pScene);

  // The screen that leaving an offline game returns to (the logon screen registers itself
  // here). Without one, leaving ends the program's main loop.
  using SceneFactory = engine::RefPtr<engine::Scene> (*)();
  static void SetLeaveSceneFactory(SceneFactory pFactory);
  // Clears the focus model and replaces the running scene with the registered screen.
  static void LeaveOfflineGame();
};
