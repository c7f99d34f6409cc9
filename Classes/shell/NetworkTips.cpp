#include "shell/NetworkTips.h"

#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

CNetworkTips& CNetworkTips::Install() {
  // Made after g_SocketVUZ (whose construction precedes any call here), so it also goes
  // before it at exit and may unsubscribe.
  static CNetworkTips s_Tips;
  g_SocketVUZ.AddStatusObserver(&s_Tips);
  return s_Tips;
}

CNetworkTips::CNetworkTips() {
  retain();  // a static object: the boxes hold it as their target, the pool must never delete it
}

CNetworkTips::~CNetworkTips() { g_SocketVUZ.RemoveStatusObserver(this); }

const char* CNetworkTips::TipTextOf(unsigned short wReason) {
  switch (wReason) {
    case 0:  // the socket cannot be created
    case 1:  // the connect failed at once
    case 4:  // the peer closed
      return txt::NET_TIP_NO_NETWORK;
    case 2:  // read error
    case 3:  // write error
      return txt::NET_TIP_NETWORK_DELAY;
    default:
      return nullptr;
  }
}

void CNetworkTips::OnSocketStatus(unsigned short wReason, const char* pszInfo) {
  (void)pszInfo;  // the tip says the same for every failure of its kind
  if (wReason <= kLastTipReason) ShowTip(TipTextOf(wReason));
}

void CNetworkTips::ShowTip(std::string strText) {
  // 1. The box, two buttons, with the text as it is shown.
  if (GBKToUTF8(strText, "gb18030", "utf-8") != 0) {
    engine::log("CNetworkTips: the tip text cannot be converted, shown without it");
    strText.clear();
  }
  engine::Director* director = engine::Director::get();
  engine::Scene* scene = director != nullptr ? director->getRunningScene() : nullptr;
  if (scene == nullptr) {
    engine::log("CNetworkTips: no running scene, network tip not shown");
    return;
  }
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, std::move(strText), this,
                 engine::callfuncSelector(&CNetworkTips::OnMsgOK),
                 engine::callfuncSelector(&CNetworkTips::OnMsgNO));
  // 2. On the running scene itself, so that it outlives the screen's own clean-up.
  scene->addChild(box, kTipZOrder, kTipTag);
  // 3. Screens that route the remote's keys themselves answer the tip from now on.
  MyMessageBox::GlobleShow(2);
}

void CNetworkTips::OnMsgOK() { g_SocketVUZ.DeliverShut(); }

void CNetworkTips::OnMsgNO() { g_SocketVUZ.DeliverShut(); }
