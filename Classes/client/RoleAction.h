// A seat's animated figure: figure f (0 to 4) drawn from "Role/f_0.png", whose width is the
// frame width of all the figure's strips. Actions 1 to 6 play a strip left to right and
// then the figure's extra pictures, 0.2 s a frame; the two waiting modes play a pose and
// then, forever, a short idle action after a random pause of 4 to 13 whole seconds.
#pragma once

#include <string>
#include <vector>

#include "common/Random48.h"
#include "engine/Engine.h"

class CRoleAction : public engine::Sprite {
 public:
  static constexpr int kFigures = 5;
  static constexpr int kActions = 6;
  static constexpr float kFrameSeconds = 0.2f;
  static constexpr int kMinPauseSeconds = 4;
  static constexpr int kMaxPauseSeconds = 13;

  // Figure f; a number outside 0..4 shows figure 0.
  static engine::RefPtr<CRoleAction> create(int f);

  // Changes the figure (same rule as create); stops what it was doing and shows its picture.
  void setActID(int f);
  int getActID() const { return m_nFigure; }
  // Mirrors every frame from now on (the right-hand seat).
  void setFlip(bool mirrored);
  bool isFlip() const { return m_bFlip; }

  // Waiting during a game: the pose of strip 6, then the idle loop.
  void RunActGameWait();
  // Waiting outside a game: the pose of strip 0, then the idle loop.
  void RunActWait();
  // Actions 1 to 5 (strips 1 to 5) and 6 (strip 7), each followed by its extra pictures.
  // Win (3) and lose (4) hold their last frame; the others go back to the last waiting
  // mode when they end.
  void RunActActSub_1() { RunAct(1); }
  void RunActActSub_2() { RunAct(2); }
  void RunActActSub_3() { RunAct(3); }
  void RunActActSub_4() { RunAct(4); }
  void RunActActSub_5() { RunAct(5); }
  void RunActActSub_6() { RunAct(6); }
  // Action 1..6 as above; other numbers do nothing.
  void RunAct(int action);

  // Frame width of figure f: the width of "Role/f_0.png".
  static int FrameWidth(int f);

  // 0 none, 1 outside a game, 2 during a game.
  int GetWaitMode() const { return m_nWaitMode; }
  // Seconds of the pause drawn last by the idle loop (0 before the first).
  int GetLastPause() const { return m_nLastPause; }
  // The generator of the idle pauses (seeded from the time of day when created).
  CRandom48& GetRandom() { return m_Random; }

 private:
  CRoleAction() = default;
  static int Figure(int f) { return f >= 0 && f < kFigures ? f : 0; }
  // Frames of a strip cut in frame-width pieces, left to right.
  static void AddStripFrames(engine::Animation* animation, int f, const std::string& strip);
  engine::RefPtr<engine::Animation> MakeAction(int action) const;
  engine::RefPtr<engine::Animation> MakeStrip(int strip) const;
  void RunWait(int mode, int strip);
  void ScheduleIdle();

  int m_nFigure = 0;
  bool m_bFlip = false;
  int m_nWaitMode = 0;
  int m_nLastPause = 0;
  CRandom48 m_Random;
};
