#include "hall/AppDelegate.h"

#include "client/GlobalUtil.h"
#include "engine/Engine.h"
#include "hall/ClientServices.h"
#include "hall/IntoRoomScrollView.h"
#include "hall/Logo.h"
#include "hall/Logon.h"
#include "platform/MyPurchase.h"
#include "shell/NetworkTips.h"

bool AppDelegate::applicationDidFinishLaunching() {
  // 1. The payment plug-in.
  engine::log("loadPlugin begin");
  MyPurchase::sharedPurchase()->loadPlugin();
  engine::log("loadPlugin end");
  // 2.-4. The view is the Director's own device and it shows no statistics; the design
  //       resolution is stretched to the window in both directions; frames are 1/60 s
  //       (Director::kFrameSeconds).
  m_Director.setDesignResolutionSize(kDesignWidth, kDesignHeight);
  // A failed connection shows the network tip over whichever screen is up.
  CNetworkTips::Install();
  // Leaving an offline game leads to the logon screen.
  GlobalUtil::SetLeaveSceneFactory(&CLogon::scene);
  // The table screens open the player card and the relief dialog of the account services.
  CClientServices::Install();
  // The alms dialog and the activities lead back to the room list.
  IntoRoomScrollView::InstallEntries();
  // 5. The logo screen.
  m_Director.runWithScene(CLogo::scene());
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  m_bInBackground = true;
  engine::Audio::get().pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
  m_bInBackground = false;
  engine::Audio::get().resumeBackgroundMusic();
}
