/*
 * Shows the result of a finished game as a layer over the table. The factory only stores the
 * result data; drawing waits until the layer enters the scene. onEnter then either draws the panel
 * at once or first plays a spring animation whose last action calls OnSpringEnd, which leads to
 * the same DrawGameEndView. Two flags, one for entering and one for drawing, keep a repeated call
 * from building the children twice.
 */
#include "client/GameEndView.h"

#include <cstdio>
#include <string>

#include "shell/WinSize.h"

namespace {

constexpr const char* kBackground = "gamescene/Img_JieSuan_BK.png";
constexpr const char* kLordWin = "gamescene/Img_LordWin.png";
constexpr const char* kLordLost = "gamescene/Img_LordLost.png";
constexpr const char* kFarmerWin = "gamescene/Img_FarmeWin.png";
constexpr const char* kFarmerLost = "gamescene/Img_FarmeLost.png";
constexpr const char* kDraw = "gamescene/Img_LiuJu.png";
constexpr const char* kCountFont = "vuzFont/JieSuanShu.fnt";
constexpr const char* kWinFont = "vuzFont/YingShu.fnt";
constexpr const char* kLossFont = "vuzFont/ShuShu.fnt";
constexpr const char* kSpringFrame = "gamescene/animation/Img_Spring_%d.png";
constexpr const char* kUnSpringFrame = "gamescene/animation/Img_UnSpring_%d.png";

// Score label places by view chair, as fractions of the visible size.
constexpr float kScoreX[3] = {0.25f, 0.5f, 0.75f};
// View chair 1 is the player's own seat, so it sits lower, in the middle. On a 960 x 640 screen
// chair 0 lands at (240, 480) and chair 1 at (480, 256).
constexpr float kScoreY[3] = {0.75f, 0.4f, 0.75f};

// The format must take exactly one int. The longest result used here, a sign and ten digits, fits
// well within the 32 characters.
std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

engine::RefPtr<CGameEndView> CGameEndView::CreateGameEndView(const tagGameEndInfo& info) {
  engine::RefPtr<CGameEndView> view = new CGameEndView();
  view->m_Info = info;
  return view;
}

const char* CGameEndView::ResultPicture(const tagGameEndInfo& info) {
  // The own score of a view chair outside 0..2 reads as a draw rather than past the array.
  const int32_t own = info.wMeView < 3 ? info.lScore[info.wMeView] : 0;
  const bool landlord = info.wMeView == info.wLandlordView;
  if (info.wServerType == 0 && own == 10) return landlord ? kLordLost : kFarmerLost;
  // A zero falls through both sign tests to the draw picture, whichever side the player was on.
  if (own > 0) return landlord ? kLordWin : kFarmerWin;
  if (own < 0) return landlord ? kLordLost : kFarmerLost;
  return kDraw;
}

void CGameEndView::onEnter() {
  engine::Layer::onEnter();
  // A layer can enter more than once if it is taken out and put back; without this flag the
  // animation would start again over a finished panel.
  if (m_bEntered) return;
  m_bEntered = true;

  // Only 1 and 2 have an animation; any other value goes straight to the panel.
  if (m_Info.cbSpring != 1 && m_Info.cbSpring != 2) {
    DrawGameEndView();
    return;
  }
  // 1. The spring or anti-spring animation, once, at the centre.
  const bool spring = m_Info.cbSpring == 1;
  const int frames = spring ? kSpringFrames : kUnSpringFrames;
  engine::RefPtr<engine::Animation> animation = engine::Animation::create();
  // The picture files are numbered from 1, so the loop includes the last number, and a picture
  // must exist for each.
  for (int i = 1; i <= frames; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), spring ? kSpringFrame : kUnSpringFrame, i);
    animation->addSpriteFrameWithFileName(name);
  }
  // The panel therefore appears after frames times kSpringFrameSeconds.
  animation->setDelayPerUnit(kSpringFrameSeconds);
  animation->setLoops(1);

  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create();
  sprite->setPosition(0.5f * win.width, 0.5f * win.height);
  addChild(sprite, kAnimationZ, kTagAnimation);
  // 2. The panel when the last frame has had its time.
  sprite->runAction(engine::Sequence::create(
      {engine::Animate::create(animation).get(),
       engine::CallFunc::create(this, engine::callfuncSelector(&CGameEndView::OnSpringEnd))
           .get()}));
}

void CGameEndView::OnSpringEnd() {
  // The animation's last frame would cover the scores: it goes once the panel is drawn.
  removeChildByTag(kTagAnimation);
  DrawGameEndView();
}

void CGameEndView::DrawGameEndView() {
  if (m_bDrawn) return;
  m_bDrawn = true;
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;

  engine::RefPtr<engine::Sprite> background = engine::Sprite::create(kBackground);
  background->setPosition(0.5f * w, 0.48f * h);
  addChild(background, 0, kTagBackground);

  // 1. Result picture.
  engine::RefPtr<engine::Sprite> result = engine::Sprite::create(ResultPicture(m_Info));
  result->setPosition(0.5f * w, 0.65f * h);
  addChild(result, 1, kTagResult);

  // 2. Bomb and rocket counts, spring mark.
  struct Count {
    int tag;
    float x;
    std::string text;
  };
  // The spring mark is a 0 or 1, not a count: cbSpring 2 also shows "1".
  const Count counts[] = {
      {kTagBombCount, 0.56f, Format("%d", m_Info.wBombCount)},
      {kTagRocketCount, 0.478f, Format("%d", m_Info.wRocketCount)},
      {kTagSpring, 0.635f, m_Info.cbSpring != 0 ? "1" : "0"},
  };
  for (const Count& c : counts) {
    engine::RefPtr<engine::Label> label =
        engine::Label::createWithBMFont(c.text, kCountFont, engine::TextAlign::Center);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(c.x * w, 0.505f * h);
    addChild(label, 1, c.tag);
  }

  // 3. Each seat's score: won in the win font, lost in the loss font; a zero only offline.
  for (int chair = 0; chair < 3; ++chair) {
    const int32_t score = m_Info.lScore[chair];
    const engine::Vec2 at(kScoreX[chair] * w, kScoreY[chair] * h);
    engine::RefPtr<engine::Label> won =
        engine::Label::createWithBMFont("", kWinFont, engine::TextAlign::Center);
    engine::RefPtr<engine::Label> lost =
        engine::Label::createWithBMFont("", kLossFont, engine::TextAlign::Center);
    // Both labels start hidden at the same spot, and at most one is shown below, so the two never
    // overlap.
    for (engine::Label* label : {won.get(), lost.get()}) {
      label->setAnchorPoint({0.5f, 0.5f});
      label->setPosition(at);
      label->setVisible(false);
    }
    // With a nonzero server type a score of 0 leaves both labels hidden; with type 0 it reads
    // "+0". A loss such as -20 brings its own minus sign, so only the win format adds one.
    if (score >= 1 || (score == 0 && m_Info.wServerType == 0)) {
      won->setString(Format("+%d", score));
      won->setVisible(true);
    } else if (score < 0) {
      lost->setString(Format("%d", score));
      lost->setVisible(true);
    }
    // Both labels are added even when empty, so each chair's tags can be looked up whatever the
    // score.
    addChild(won, 1, kTagWinScore + chair);
    addChild(lost, 1, kTagLossScore + chair);
  }
}
