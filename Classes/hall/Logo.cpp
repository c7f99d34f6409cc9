#include "hall/Logo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hall/Logon.h"
#include "platform/HostPlatform.h"
#include "shell/DeploymentConfig.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

engine::RefPtr<engine::Scene> CLogo::scene() {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(), 0, kTagLogo);
  return scene;
}

engine::RefPtr<CLogo> CLogo::create() { return new CLogo(); }

void CLogo::onEnter() {
  engine::Layer::onEnter();
  if (getChildByTag(kTagPicture) == nullptr) {
    const engine::Size win = GetWinSize();
    engine::RefPtr<engine::Sprite> picture = engine::Sprite::create("logo_window.png");
    picture->setPosition(win.width / 2, win.height / 2);
    addChild(picture, 0, kTagPicture);
  }
  // A repeating timer whose first run is one interval away; the check stops it.
  schedule(engine::scheduleSelector(&CLogo::OnT_CheckVersion), kCheckDelay);
}

void CLogo::jumpScene() {
  if (engine::Director* director = engine::Director::get()) director->replaceScene(CLogon::scene());
}

void CLogo::strSplit(const char* text, const char* separators, std::vector<std::string>& out) {
  if (text == nullptr) return;
  const char* seps = separators ? separators : "";
  const char* p = text;
  while (*p != 0) {
    const size_t gap = std::strspn(p, seps);
    p += gap;
    if (*p == 0) break;
    const size_t len = std::strcspn(p, seps);
    out.emplace_back(p, len);
    p += len;
  }
}

std::string CLogo::VersionLink() {
  return GetDeploymentConfig().szWebServer + kVersionPage + kVersionQuery;
}

void CLogo::OnT_CheckVersion(float) {
  // 1. Once only.
  unschedule(engine::scheduleSelector(&CLogo::OnT_CheckVersion));
  // 2. The version page, fetched off the main thread so the frames go on meanwhile.
  m_VersionFetch = CWebFetch::Start(VersionLink());
  m_dWaitedSeconds = 0;
  m_FetchStarted = std::chrono::steady_clock::now();
  schedule(engine::scheduleSelector(&CLogo::OnT_WaitVersion), 0);
}

void CLogo::OnT_WaitVersion(float dt) {
  if (!m_VersionFetch) return;
  // A frame waits for the answer only as long as the clock is ahead of real time (never on
  // a window's clock, which is real time): an unpaced virtual clock keeps pace with the
  // fetch instead of racing past the moment its answer comes.
  m_dWaitedSeconds += dt;
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_FetchStarted).count();
  const double ahead = std::min<double>(m_dWaitedSeconds - real, dt);
  if (!m_VersionFetch->WaitDone(ahead)) return;
  unschedule(engine::scheduleSelector(&CLogo::OnT_WaitVersion));
  const char* answer = m_VersionFetch->Answer();
  m_VersionFetch.reset();
  OnVersionAnswer(answer);
}

void CLogo::OnVersionAnswer(const char* answer) {
  engine::log("url result:%s", answer ? answer : "");
  // 3. big-small; fewer than two pieces is no update.
  std::vector<std::string> pieces;
  strSplit(answer, "-", pieces);
  if (pieces.size() >= 2) {
    // 4. As atoi reads them: leading digits, 0 if none.
    const int big = static_cast<int>(std::strtol(pieces[0].c_str(), nullptr, 10));
    const int small = static_cast<int>(std::strtol(pieces[1].c_str(), nullptr, 10));
    engine::log("big=%d", big);
    engine::log("small=%d", small);
    // 5. A newer version: forced when the major number is higher, else offered.
    if (big > kOwnMajor) {
      ShowUpdateBox(txt::LOGO_FORCED_UPDATE, engine::callfuncSelector(&CLogo::OnMsgExit));
      return;
    }
    if (small > kOwnMinor) {
      ShowUpdateBox(txt::LOGO_OPTIONAL_UPDATE, engine::callfuncSelector(&CLogo::OnMsgNO));
      return;
    }
  }
  // 6. Up to date.
  engine::log("### no update");
  jumpScene();
}

void CLogo::ShowUpdateBox(const char* gbText, engine::SEL_CallFunc cancel) {
  std::string shown = gbText;
  if (GBKToUTF8(shown, "gb18030", "utf-8") != 0) shown.clear();
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, std::move(shown), this,
                 engine::callfuncSelector(&CLogo::OnMsgOK), cancel);
  engine::Director::get()->getRunningScene()->addChild(box, kBoxZOrder, kBoxTag);
}

void CLogo::OnMsgOK() { TCPSocketUpdateVerion(true); }

void CLogo::OnMsgNO() { jumpScene(); }

void CLogo::OnMsgExit() {
  if (engine::Director* director = engine::Director::get()) director->end();
}
