// Table chat: the panel of twelve stock phrases (Chat) and the speech bubble that shows a
// received phrase beside its sender's seat (CChatBubble). Free text is neither entered nor
// shown.
//
// A phrase index n (1..12) names the panel picture "Chat/Chat_1_n.png", the bubble
// "Chat/Bubble_Chat_n.png" and the voice "PhraseDub/dub_0_n.mp3"; index 0 (a free text
// from another client) has a bubble and a voice of its own.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "rules/CardLogic.h"

// The owner of the chat panel (the table view): it hands a chosen phrase on to the game
// controller, which sends it online and does nothing offline.
class IChatOwner {
 public:
  virtual ~IChatOwner() = default;
  virtual void OnChat(BYTE cbPhraseIndex) = 0;
};

class Chat : public engine::Layer, public CFocusCallBack {
 public:
  static constexpr int kPhraseCount = 12;
  static constexpr int kZOrder = 110;        // above the table
  static constexpr int kFocusGroup = 10086;  // focus layer id and z order
  static constexpr int kItemBack = 1;
  static constexpr int kItemFirstPhrase = 10;  // phrase n is item 9 + n
  static constexpr int kTagBackground = 100;
  static constexpr int kTagMenu = 101;
  static constexpr int kTagBack = 102;
  static constexpr int kIconZOrder = 999;
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;
  static constexpr float kRowStep = 1.075f;  // picture heights between rows
  static constexpr float kPressedScale = 0.9f;

  // A panel that tells `pOwner` (may be nullptr) the chosen phrase. Add it to the table
  // at kZOrder; entering builds it and registers the focus layer 10086.
  static engine::RefPtr<Chat> create(IChatOwner* pOwner);

  void onEnter() override;
  void onExit() override;

  // Chooses phrase n (1..12): the owner's OnChat (n), then the panel closes.
  void ChoosePhrase(int nPhrase);
  // Removes the panel and its focus layer (once).
  void Close();
  bool IsClosed() const { return m_bClosed; }

  engine::Sprite* GetPhrase(int nPhrase) const;  // node tag n; nullptr outside 1..12
  engine::MenuItem* GetBackButton() const { return m_pBack; }
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  // The phrase whose picture holds a point of the panel's space, or 0.
  int PhraseAt(engine::Vec2 local) const;

  // Modal: every touch is taken; one that ends on a phrase chooses it.
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchMoved(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onTouchCancelled(engine::Touch* touch) override;
  void keyBackClicked() override;  // closes the panel on the next frame
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

 private:
  explicit Chat(IChatOwner* pOwner);
  void Build();
  void ScalePhrases(int nPressed);  // phrase nPressed at 0.9, all others at 1.0

  IChatOwner* m_pOwner = nullptr;
  bool m_bBuilt = false;
  bool m_bClosed = false;
  engine::Sprite* m_pPhrases[kPhraseCount + 1] = {};  // children, by phrase index
  engine::MenuItem* m_pBack = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
};

// The bubble of the table: one at a time. Showing a phrase replaces the bubble, places it
// beside the sender's seat, keeps it 4 s and fades it out over 0.8 s; a new chat restarts
// this. While the settings flag "isEffect" is true the phrase's voice plays.
class CChatBubble : public engine::Sprite {
 public:
  static constexpr float kStaySeconds = 4.0f;
  static constexpr float kFadeSeconds = 0.8f;
  static constexpr int kLastPhrase = 12;
  static constexpr const char* kEffectKey = "isEffect";

  static engine::RefPtr<CChatBubble> create();  // hidden

  // Phrase nPhrase (0..12) from the seat of view chair wViewChair (0 left, 1 the player,
  // 2 right). False, and nothing shown or heard, for an index or chair out of range.
  bool ShowChat(uint16_t wViewChair, int nPhrase);
  int GetPhrase() const { return m_nPhrase; }  // the phrase shown last, -1 before any

  // Where the bubble of a view chair appears (design points).
  static engine::Vec2 SeatPosition(uint16_t wViewChair);

 private:
  CChatBubble() = default;
  int m_nPhrase = -1;
};
