// The full-screen play animations of the table screen: rocket (101), plane (102), single
// line (103), double line (104), bomb (105) and dealing (106). One sprite per animation,
// hidden until selected; selecting one restarts it from its first frame and place.
#pragma once

#include "engine/Engine.h"

class AnimationGather : public engine::Layer {
 public:
  static constexpr int kRocket = 101;
  static constexpr int kPlane = 102;
  static constexpr int kSingleLine = 103;
  static constexpr int kDoubleLine = 104;
  static constexpr int kBomb = 105;
  static constexpr int kDealing = 106;
  static constexpr int kFirstId = kRocket;
  static constexpr int kLastId = kDealing;
  static constexpr float kFlightSeconds = 2.0f;  // rocket and plane cross the screen
  static constexpr const char* kBlank = "gamescene/animation/blank.png";

  // How one animation runs.
  struct tagAnimationInfo {
    int nId;
    const char* pszFrame;  // frame picture name with %d
    int nFrames;           // frames 1..nFrames
    float fFrameSeconds;
    bool bLooping;           // loops while it flies; else once
    float fStartX, fStartY;  // fractions of the visible size
    float fEndX, fEndY;      // where a flight ends (same as the start when it stays)
  };
  // The info of animation id, or nullptr outside 101..106.
  static const tagAnimationInfo* GetInfo(int id);

  static engine::RefPtr<AnimationGather> create();

  // Creates the six sprites from the blank picture. An animation's frame pictures are loaded
  // when it is first selected and let go when the layer leaves its screen.
  void onEnter() override;
  void onExit() override;

  // Restarts animation id (101 to 106) from its first frame and place; it is hidden again
  // when it ends (a flight when it arrives). Other ids do nothing.
  void SelectAnimation(int id);

  // The sprite of animation id (its node tag is the id), or nullptr.
  engine::Sprite* GetAnimationSprite(int id) const;

 private:
  AnimationGather() = default;
  void Build();
  // The animation of id with its frames, loaded now when it is not yet.
  engine::Animation* Load(int id);

  bool m_bBuilt = false;
  engine::RefPtr<engine::Animation> m_Animations[kLastId - kFirstId + 1];
};
