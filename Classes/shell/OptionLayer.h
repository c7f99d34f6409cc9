// The options dialog: background music and sound effects switches, the choice of the
// offline game's robots and a close button. Every setting is stored at once in the settings
// store, where every player of music or sounds reads them ("isMusic", "isEffect") and the
// offline table's robot seats read the robot choice ("isExpertRobot": the expert robots, which
// see only their own cards; off, the default, the table's own robots).
#pragma once

#include "engine/Engine.h"
#include "focus/Focus.h"

class COptionLayer : public engine::Layer, public CFocusCallBack {
 public:
  // Button tags.
  static constexpr int kTagClose = 1;
  static constexpr int kTagEffectOn = 2;
  static constexpr int kTagEffectOff = 3;
  static constexpr int kTagMusicOn = 4;
  static constexpr int kTagMusicOff = 5;
  static constexpr int kTagRobotExpert = 6;
  static constexpr int kTagRobotRules = 7;
  // Focus items and group.
  static constexpr int kItemClose = 1;
  static constexpr int kItemMusic = 10;
  static constexpr int kItemEffect = 20;
  static constexpr int kItemRobot = 30;
  static constexpr int kFocusGroup = 8888;
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;
  static constexpr int kIconZOrder = 999;
  static constexpr const char* kSheet = "option/option.plist";
  static constexpr const char* kMusicKey = "isMusic";
  static constexpr const char* kEffectKey = "isEffect";
  static constexpr const char* kRobotKey = "isExpertRobot";
  static constexpr const char* kRobotText = "专家机器人";
  static constexpr const char* kMusicFile = "sound/GameBGM.mp3";

  static engine::RefPtr<COptionLayer> create();

  // Entering reads the settings, builds the dialog and registers the focus group 8888.
  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(engine::Touch* touch) override;  // takes every touch below the buttons
  void keyBackClicked() override;                    // closes the dialog
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  bool IsMusicOn() const { return m_bMusic; }
  bool IsEffectOn() const { return m_bEffect; }
  bool IsExpertRobot() const { return m_bExpertRobot; }
  engine::MenuItem* GetButton(int tag) const;
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  // The frame that marks the current state of the music / effects pair.
  engine::Node* GetMusicMark() const { return m_pMusicMark; }
  engine::Node* GetEffectMark() const { return m_pEffectMark; }
  engine::Node* GetRobotMark() const { return m_pRobotMark; }
  engine::Sprite* GetBackground() const { return m_pBackground; }

 private:
  COptionLayer();
  void Build();
  void menuButtonCallback(engine::Object* sender);
  void SetMusic(bool on);
  void SetEffect(bool on);
  void SetExpertRobot(bool on);
  void Close();
  // Of each pair the button of the current state is disabled, the other enabled.
  void UpdateButtons();
  engine::MenuItem* EnabledMusicButton() const;
  engine::MenuItem* EnabledEffectButton() const;
  engine::MenuItem* EnabledRobotButton() const;
  void ReleaseFocusGroup();

  bool m_bMusic = false;
  bool m_bEffect = false;
  bool m_bExpertRobot = false;
  bool m_bBuilt = false;
  bool m_bClosed = false;
  engine::Sprite* m_pBackground = nullptr;  // children (owned by the tree)
  engine::MenuItem* m_pButtons[8] = {};     // by tag 1..7
  engine::Node* m_pMusicMark = nullptr;     // frames around the button of the current state
  engine::Node* m_pEffectMark = nullptr;
  engine::Node* m_pRobotMark = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
};
