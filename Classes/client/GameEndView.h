// The game-end panel of the table screen: result picture, bomb, rocket and spring counts and
// each seat's score change; a spring or anti-spring plays its animation before the panel.
#pragma once

#include <cstdint>

#include "common/WireRecord.h"
#include "engine/Engine.h"

#pragma pack(push, 1)
// What the controller hands to the panel at the end of a game (copied by the panel).
struct tagGameEndInfo {
  int32_t lScore[3];       // score change by view chair
  uint16_t wLandlordView;  // the landlord's view chair
  uint16_t wMeView;        // the player's view chair
  int32_t lReserved;       // reserved word of the game-end record (not shown)
  uint8_t cbSpring;        // 0, 1 spring, 2 anti-spring
  uint8_t cbPad;
  uint16_t wBombCount;    // bombs played
  uint16_t wRocketCount;  // rockets played
  uint16_t wServerType;   // the room's server type (0 offline)
};
#pragma pack(pop)
WIRE_RECORD_SIZE(tagGameEndInfo, 28);
WIRE_FIELD_OFFSET(tagGameEndInfo, wLandlordView, 12);
WIRE_FIELD_OFFSET(tagGameEndInfo, wMeView, 14);
WIRE_FIELD_OFFSET(tagGameEndInfo, lReserved, 16);
WIRE_FIELD_OFFSET(tagGameEndInfo, cbSpring, 20);
WIRE_FIELD_OFFSET(tagGameEndInfo, wBombCount, 22);
WIRE_FIELD_OFFSET(tagGameEndInfo, wRocketCount, 24);
WIRE_FIELD_OFFSET(tagGameEndInfo, wServerType, 26);

class CGameEndView : public engine::Layer {
 public:
  // Node tags of the panel's elements (children of the panel).
  static constexpr int kTagBackground = 1;
  static constexpr int kTagResult = 2;
  static constexpr int kTagBombCount = 3;
  static constexpr int kTagRocketCount = 4;
  static constexpr int kTagSpring = 5;
  static constexpr int kTagWinScore = 10;   // + view chair
  static constexpr int kTagLossScore = 20;  // + view chair
  static constexpr int kTagAnimation = 30;  // the spring / anti-spring sprite
  static constexpr int kAnimationZ = 5;

  static constexpr int kSpringFrames = 33;
  static constexpr int kUnSpringFrames = 42;
  static constexpr float kSpringFrameSeconds = 0.1f;

  // A panel holding a copy of `info`; it builds itself when it enters a scene.
  static engine::RefPtr<CGameEndView> CreateGameEndView(const tagGameEndInfo& info);

  // Spring 1 / 2 play their animation and draw the panel when it ends; otherwise the panel
  // is drawn at once. Entering again does nothing more.
  void onEnter() override;

  // Builds the background, the result picture, the counts and the score labels.
  void DrawGameEndView();

  const tagGameEndInfo& GetInfo() const { return m_Info; }
  bool IsDrawn() const { return m_bDrawn; }
  // The picture chosen by the result rule (also without a running scene).
  static const char* ResultPicture(const tagGameEndInfo& info);

 private:
  CGameEndView() = default;
  void OnSpringEnd();

  tagGameEndInfo m_Info{};
  bool m_bEntered = false;
  bool m_bDrawn = false;
};
