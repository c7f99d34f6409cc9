/*
 * Turns the strip pictures of a seat's figure into animations and runs them as actions of the
 * sprite. RunWait records the waiting mode, plays its pose and hands over to ScheduleIdle, which
 * queues itself again after each round. RunAct interrupts that loop and reads the recorded mode to
 * decide what follows the action. Changing the figure, starting an action and starting a wait each
 * stop whatever is running first, so two chains never compete for the sprite's picture.
 */
#include "client/RoleAction.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Extra pictures after each action's strip, by action 1..6 and figure 0..4.
constexpr int kExtraCount[CRoleAction::kActions][CRoleAction::kFigures] = {
    {0, 1, 1, 0, 0},  // 1
    {0, 1, 1, 2, 2},  // 2 play
    {1, 2, 3, 3, 3},  // 3 win
    {0, 3, 2, 2, 1},  // 4 lose
    {1, 2, 2, 2, 2},  // 5 pass
    {0, 3, 1, 3, 2},  // 6
};

constexpr int kGameWaitStrip = 6;
constexpr int kWaitStrip = 0;
// Strip 1 also serves action 1; the idle loop plays it without the extra pictures.
constexpr int kIdleStrip = 1;

// Strip number of action 1..6: action 6 uses strip 7.
int StripOfAction(int action) { return action == 6 ? 7 : action; }

std::string Picture(int f, int strip) {
  char name[32];
  std::snprintf(name, sizeof(name), "Role/%d_%d.png", f, strip);
  return name;
}

// Gives nullptr while there is no director; the callers then report width 0 or add no frames.
engine::TextureCache* Textures() {
  engine::Director* director = engine::Director::get();
  return director ? &director->textureCache() : nullptr;
}

}  // namespace

engine::RefPtr<CRoleAction> CRoleAction::create(int f) {
  engine::RefPtr<CRoleAction> role = new CRoleAction();
  timeval Now{};
  gettimeofday(&Now, nullptr);
  // Mixing in the microseconds gives figures created within the same second different seeds, so
  // their idle pauses don't run in step.
  role->m_Random.Seed(static_cast<long>(Now.tv_sec) ^ (static_cast<long>(Now.tv_usec) << 16));
  role->setActID(f);
  return role;
}

int CRoleAction::FrameWidth(int f) {
  engine::TextureCache* textures = Textures();
  if (!textures) return 0;
  return textures->addImage(Picture(Figure(f), kWaitStrip))->pixelWidth();
}

void CRoleAction::setActID(int f) {
  m_nFigure = Figure(f);
  // With mode 0 a later action has no wait to return to, so the caller must start a waiting mode
  // again after changing the figure. The mirroring is left as it is.
  m_nWaitMode = 0;
  stopAllActions();
  setTexture(Picture(m_nFigure, kWaitStrip));
}

void CRoleAction::setFlip(bool mirrored) {
  m_bFlip = mirrored;
  setFlipX(mirrored);
}

// The frame width comes from the figure's strip 0, not from the strip being cut. With a frame
// width of 100, a strip 650 wide gives 6 frames starting at 0, 100 and so on up to 500; the
// remaining 50 pixels are not shown.
void CRoleAction::AddStripFrames(engine::Animation* animation, int f, const std::string& strip) {
  engine::TextureCache* textures = Textures();
  if (!textures) return;
  const engine::TexturePtr texture = textures->addImage(strip);
  const int frameWidth = FrameWidth(f);
  const int height = texture->pixelHeight();
  // A width of 0 gives no frames instead of a division by zero.
  const int frames = frameWidth > 0 ? texture->pixelWidth() / frameWidth : 0;
  for (int i = 0; i < frames; ++i) {
    engine::RefPtr<engine::SpriteFrame> frame = engine::SpriteFrame::create(
        strip, engine::Rect(static_cast<float>(i * frameWidth), 0, static_cast<float>(frameWidth),
                            static_cast<float>(height)));
    animation->addSpriteFrame(frame);
  }
}

engine::RefPtr<engine::Animation> CRoleAction::MakeStrip(int strip) const {
  engine::RefPtr<engine::Animation> animation = engine::Animation::create();
  AddStripFrames(animation, m_nFigure, Picture(m_nFigure, strip));
  animation->setDelayPerUnit(kFrameSeconds);
  return animation;
}

// The action must be 1 to 6, which RunAct checks, since it indexes the table directly. Action 6 of
// figure 3 plays "Role/3_7.png" and then "Role/3_7_1.png" to "Role/3_7_3.png".
engine::RefPtr<engine::Animation> CRoleAction::MakeAction(int action) const {
  const int strip = StripOfAction(action);
  engine::RefPtr<engine::Animation> animation = MakeStrip(strip);
  for (int n = 1; n <= kExtraCount[action - 1][m_nFigure]; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "Role/%d_%d_%d.png", m_nFigure, strip, n);
    animation->addSpriteFrameWithFileName(name);
  }
  return animation;
}

void CRoleAction::RunAct(int action) {
  if (action < 1 || action > kActions) return;
  // This also cancels an idle pause still counting down, which would otherwise start the idle
  // strip in the middle of the action.
  stopAllActions();
  engine::RefPtr<engine::Animation> animation = MakeAction(action);
  const bool holds = action == 3 || action == 4;
  // No callback follows here, so the last frame stays. After win or lose the waiting mode is still
  // recorded, but its loop rests until a wait is started or another action ends.
  if (holds || m_nWaitMode == 0) {
    runAction(engine::Animate::create(animation));
    return;
  }
  runAction(engine::Sequence::create(
      {engine::Animate::create(animation).get(), engine::CallFunc::create([this] {
                                                   if (m_nWaitMode == 2)
                                                     RunActGameWait();
                                                   else
                                                     RunActWait();
                                                 }).get()}));
}

void CRoleAction::RunActGameWait() { RunWait(2, kGameWaitStrip); }

void CRoleAction::RunActWait() { RunWait(1, kWaitStrip); }

void CRoleAction::RunWait(int mode, int strip) {
  // 1. Stop everything, play the pose, 2. then the idle loop.
  stopAllActions();
  // Set before the pose runs, because ScheduleIdle and the end of a later action choose their pose
  // by it.
  m_nWaitMode = mode;
  engine::RefPtr<engine::Animation> pose = MakeStrip(strip);
  runAction(engine::Sequence::create(
      {engine::Animate::create(pose).get(),
       engine::CallFunc::create(this, engine::callfuncSelector(&CRoleAction::ScheduleIdle))
           .get()}));
}

// The remainder is taken over 13 - 4 + 1 = 10 values, so both ends can occur: a draw of 27 leaves
// 7 and gives a pause of 11 seconds.
void CRoleAction::ScheduleIdle() {
  // A pause of 4 to 13 whole seconds, the idle strip, back to the pose's first frame, again.
  m_nLastPause = kMinPauseSeconds +
                 static_cast<int>(m_Random.Next() % (kMaxPauseSeconds - kMinPauseSeconds + 1));
  engine::RefPtr<engine::Animation> idle = MakeStrip(kIdleStrip);
  engine::RefPtr<engine::Animation> pose =
      MakeStrip(m_nWaitMode == 2 ? kGameWaitStrip : kWaitStrip);
  // The appended frame is what stays visible during the next pause; without it the figure would
  // rest on the last idle frame. The check covers a pose strip that yielded no frames.
  if (!pose->getFrames().empty()) idle->addSpriteFrame(pose->getFrames().front());
  // The closing callback starts the next round with a fresh pause, so the loop goes on until
  // stopAllActions removes the sequence.
  runAction(engine::Sequence::create(
      {engine::DelayTime::create(static_cast<float>(m_nLastPause)).get(),
       engine::Animate::create(idle).get(),
       engine::CallFunc::create(this, engine::callfuncSelector(&CRoleAction::ScheduleIdle))
           .get()}));
}
