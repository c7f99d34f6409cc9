/*
 * Plays the table screen's animations from one table of frame names, timings and places. Entering
 * the layer builds a hidden sprite per table row, tagged with the row's id. SelectAnimation then
 * loads the frames on first use, resets the sprite and starts a flight or a single run, either of
 * which ends hidden. Loaded animations stay in m_Animations until onExit drops them with their
 * cached textures, while the sprites remain for the next entry.
 */
#include "client/AnimationGather.h"

#include <cstdio>

#include "shell/WinSize.h"

namespace {

using Info = AnimationGather::tagAnimationInfo;

// The rows must follow the ids without gaps, because GetInfo and Load index by id - kFirstId: id
// 103 reads row 2. The rocket's height goes from 0.01 to 2.0 and the plane's x from 1.0 to -0.3,
// so both flights end beyond the screen edge.
constexpr Info kInfos[] = {
    {AnimationGather::kRocket, "gamescene/animation/KingBom_%d.png", 3, 0.08f, true, 0.5f, 0.01f,
     0.5f, 2.0f},
    {AnimationGather::kPlane, "gamescene/animation/Plane_%d.png", 3, 0.08f, true, 1.0f, 0.5f, -0.3f,
     0.5f},
    {AnimationGather::kSingleLine, "gamescene/animation/OneObey_%d.png", 17, 0.08f, false, 0.5f,
     0.6f, 0.5f, 0.6f},
    {AnimationGather::kDoubleLine, "gamescene/animation/TwoObey_%d.png", 18, 0.08f, false, 0.5f,
     0.6f, 0.5f, 0.6f},
    {AnimationGather::kBomb, "gamescene/animation/bomb_%d.png", 13, 0.1f, false, 0.5f, 0.6f, 0.5f,
     0.6f},
    {AnimationGather::kDealing, "gamescene/animation/Licensing_%d.png", 47, 0.06f, false, 0.5f,
     0.5f, 0.5f, 0.5f},
};

}  // namespace

const AnimationGather::tagAnimationInfo* AnimationGather::GetInfo(int id) {
  if (id < kFirstId || id > kLastId) return nullptr;
  return &kInfos[id - kFirstId];
}

engine::RefPtr<AnimationGather> AnimationGather::create() { return new AnimationGather(); }

void AnimationGather::onEnter() {
  engine::Layer::onEnter();
  Build();
}

void AnimationGather::onExit() {
  engine::Layer::onExit();
  // The frames are large (the dealing alone holds tens of megabytes): the pictures leave the
  // cache with the screen and are loaded again when an animation is next selected.
  engine::Director* director = engine::Director::get();
  for (const Info& info : kInfos) {
    engine::RefPtr<engine::Animation>& animation = m_Animations[info.nId - kFirstId];
    if (!animation) continue;
    animation = nullptr;
    if (engine::Sprite* sprite = GetAnimationSprite(info.nId)) {
      sprite->setVisible(false);
      // The sprite may still hold the last frame it showed. The blank frame takes its place so
      // that the sprite does not keep that picture alive.
      sprite->setDisplayFrame(engine::SpriteFrame::create(kBlank).get());
    }
    if (!director) continue;
    for (int i = 1; i <= info.nFrames; ++i) {
      char name[96];
      std::snprintf(name, sizeof(name), info.pszFrame, i);
      director->textureCache().removeTextureForKey(name);
    }
  }
}

// The id must be valid: it is used as an index without a check, after SelectAnimation has asked
// GetInfo.
engine::Animation* AnimationGather::Load(int id) {
  engine::RefPtr<engine::Animation>& animation = m_Animations[id - kFirstId];
  if (animation) return animation.get();
  const Info& info = kInfos[id - kFirstId];
  animation = engine::Animation::create();
  for (int i = 1; i <= info.nFrames; ++i) {
    char name[96];
    std::snprintf(name, sizeof(name), info.pszFrame, i);
    animation->addSpriteFrameWithFileName(name);  // loads the picture now
  }
  animation->setDelayPerUnit(info.fFrameSeconds);
  animation->setLoops(1);
  return animation.get();
}

void AnimationGather::Build() {
  // Both onEnter and SelectAnimation call this, so without the flag a second call would add
  // duplicate sprites under the same tags.
  if (m_bBuilt) return;
  m_bBuilt = true;
  for (const Info& info : kInfos) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(kBlank);
    sprite->setVisible(false);
    addChild(sprite, 0, info.nId);
  }
}

engine::Sprite* AnimationGather::GetAnimationSprite(int id) const {
  if (!GetInfo(id)) return nullptr;
  return dynamic_cast<engine::Sprite*>(getChildByTag(id));
}

void AnimationGather::SelectAnimation(int id) {
  const Info* info = GetInfo(id);
  if (!info) return;
  Build();
  engine::Sprite* sprite = GetAnimationSprite(id);
  if (!sprite) return;
  engine::Animation* animation = Load(id);

  // 1. Back to the start: first frame, first place, shown.
  sprite->stopAllActions();
  const engine::Size win = GetWinSize();
  sprite->setPosition(info->fStartX * win.width, info->fStartY * win.height);
  if (!animation->getFrames().empty()) sprite->setDisplayFrame(animation->getFrames().front());
  sprite->setVisible(true);

  // 2. A flight loops its frames while it moves and hides on arrival; the others play
  // their frames once and hide.
  if (info->bLooping) {
    // An endless action cannot be a step of the sequence below, so the two run side by side. Three
    // frames of 0.08 s give a 0.24 s loop, about eight loops in the 2 s flight.
    sprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation).get()));
    engine::Vec2 end(info->fEndX * win.width, info->fEndY * win.height);
    sprite->runAction(engine::Sequence::create({engine::MoveTo::create(kFlightSeconds, end).get(),
                                                engine::CallFuncN::create([](engine::Node* n) {
                                                  // Ends the frame loop, which would otherwise go on
                                                  // running on the hidden sprite.
                                                  n->stopAllActions();
                                                  n->setVisible(false);
                                                }).get()}));
  } else {
    sprite->runAction(engine::Sequence::create(
        {engine::Animate::create(animation).get(), engine::Hide::create().get()}));
  }
}
