// The modal message box (one or two buttons, touch or remote control, callbacks into the
// screen that opened it) and the spinning wait layer shown while a reply is outstanding.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"

class MyMessageBox : public engine::Layer, public CFocusCallBack {
 public:
  static constexpr int kTypeOk = 1;        // one button, centred
  static constexpr int kTypeOkCancel = 2;  // OK on the left, cancel on the right
  static constexpr int kTagOk = 1;         // left OK button; also its focus item id
  static constexpr int kTagCancel = 2;
  static constexpr int kTagOkCentre = 3;
  static constexpr int kFocusGroup = 9999;  // focus layer id and z order
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;
  static constexpr int kIconZOrder = 999;
  static constexpr const char* kSheet = "box/box.plist";
  static constexpr engine::Color4B kDimColour{0, 0, 0, 150};  // over the whole screen behind
  static constexpr int kDimZOrder = -1;

  static engine::RefPtr<MyMessageBox> create();

  // Stores the type (1, 2, or anything else for no buttons), the UTF-8 text, the target
  // (may be nullptr; kept alive while the box is up) and its OK and cancel member
  // functions (either may be nullptr). Call before adding the box to a screen.
  void Parameter(int type, std::string text, engine::Object* target,
                 engine::SEL_CallFunc okCallback, engine::SEL_CallFunc cancelCallback);

  // The button the focus starts on in a two-button box: kTagOk (the default) or kTagCancel,
  // for questions whose safe answer is no. Call before adding the box to a screen.
  void SetDefaultButton(int tag) { m_nDefaultTag = tag == kTagCancel ? kTagCancel : kTagOk; }

  // The two-button connection tip's flag, for screens without the focus model.
  static void GlobleShow(int show) { m_snGlobleShow = show; }
  static void GlobleHide() { m_snGlobleShow = 0; }
  inline static int32_t m_snGlobleShow = 0;
  inline static int32_t m_snCurSel = 1;  // the button enter answers there: 1 OK, else cancel

  // Entering builds the box, registers the focus group and plays the pulse; leaving
  // empties the texture cache and drops the sheet.
  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(engine::Touch* touch) override;  // consumes every touch below the buttons
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // Registers the buttons of type 1 or 2 as the focus group 9999 and selects the first.
  void SelectMenu();

  // ---- What the box shows (nullptr before it entered a screen) ----
  int GetType() const { return m_nType; }
  const std::string& GetText() const { return m_strText; }
  engine::Sprite* GetBackground() const { return m_pBackground; }
  engine::LayerColor* GetDim() const { return m_pDim; }
  engine::MenuItem* GetButton(int tag) const;
  engine::Menu* GetMenu() const { return m_pMenu; }
  engine::Label* GetLabel() const { return m_pLabel; }
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  bool IsAnswered() const { return m_bAnswered; }

 private:
  MyMessageBox();
  void Build();
  void menuButtonCallback(engine::Object* sender);
  // Removes the focus group 9999 if it is still this box's own.
  void ReleaseFocusGroup();
  // Runs the chosen callback once, then removes the box.
  void Answer(bool ok);

  int m_nType = 0;
  std::string m_strText;
  engine::RefPtr<engine::Object> m_pTarget;
  engine::SEL_CallFunc m_pfnOk = nullptr;
  engine::SEL_CallFunc m_pfnCancel = nullptr;
  int m_nDefaultTag = kTagOk;
  engine::LayerColor* m_pDim = nullptr;  // children (owned by the tree)
  engine::Sprite* m_pBackground = nullptr;
  engine::Menu* m_pMenu = nullptr;
  engine::MenuItem* m_pButtons[4] = {};  // by tag 1..3
  engine::Label* m_pLabel = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
  bool m_bBuilt = false;
  bool m_bAnswered = false;
};

// The wait layer: a spinner of twelve frames, 0.1 s each, over its background picture.
// Screens add it with z order and tag 1989 before a request and hide or remove it when
// the reply, a link failure or a shutdown arrives.
class CLayerLoading : public engine::Layer {
 public:
  static constexpr int kTag = 1989;
  static constexpr int kZOrder = 1989;
  static constexpr int kFrames = 12;
  static constexpr float kFrameSeconds = 0.1f;
  static constexpr unsigned kLoops = 10000;
  static constexpr float kFrameSize = 38;  // each frame: this square at the picture's origin

  static engine::RefPtr<CLayerLoading> create();
  void onEnter() override;  // builds once; (re)starts the animation on every entry

  engine::Sprite* GetBackground() const { return m_pBackground; }
  engine::Sprite* GetSpinner() const { return m_pSpinner; }

 private:
  CLayerLoading() = default;
  engine::Sprite* m_pBackground = nullptr;
  engine::Sprite* m_pSpinner = nullptr;
};
