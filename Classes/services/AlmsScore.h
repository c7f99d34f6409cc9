// The relief-grant ("alms") dialog shown over the table when a player runs out of coins
// in one of the relief cases; it only informs, the grant is the server's.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Engine.h"
#include "focus/Focus.h"

class CAlmsScore : public engine::Layer, public CFocusCallBack {
 public:
  static constexpr int kFocusGroup = 8759;  // focus layer id and z order
  static constexpr int kFocusItem = 10;     // the confirm button
  static constexpr int kZOrder = 5;         // above the table
  static constexpr int kTagBackground = 1;
  static constexpr int kTagPicture = 2;
  static constexpr int kTagMenu = 3;
  static constexpr int kTagConfirm = 4;  // in the menu
  static constexpr int kTagIcon = 5;
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;

  static engine::RefPtr<CAlmsScore> create();
  // The announcement picture "Alms/<num>.png"; call before the dialog enters a scene.
  void setNum(int num);
  int getNum() const { return m_nNum; }

  // Picture number of a relief case: 2 -> 4, 3 -> 1, 4 -> 5, 5 -> 6; 0 for any other case.
  static int PictureOfCase(uint8_t cbCase);
  // What the game client shows when the coins run out: the dialog for a relief case (added
  // to `parent` at z order 5), otherwise the one-button message box
  // "金币不足，无法继续游戏". Returns the node it added.
  static engine::Node* ShowForCase(engine::Node* parent, uint8_t cbCase);

  // The scene that the remote's confirm opens (the room list). Unset, the confirm closes
  // the dialog like a touch.
  static void SetRoomListFactory(std::function<engine::RefPtr<engine::Scene>()> factory);

  // Builds the dialog and registers the focus group (its item first, so the icon shows).
  void onEnter() override;
  void onExit() override;                            // removes the focus group if still up
  bool onTouchBegan(engine::Touch* touch) override;  // takes every touch
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  engine::MenuItem* GetConfirmButton() const { return m_pConfirm; }
  CFocusIcon* GetFocusIcon() const { return m_pIcon; }

 private:
  CAlmsScore() = default;
  void menuConfirmCallback(engine::Object* sender);
  void Close();

  int m_nNum = 1;
  bool m_bBuilt = false;
  bool m_bFocusUp = false;
  engine::MenuItem* m_pConfirm = nullptr;  // children (owned by the tree)
  CFocusIcon* m_pIcon = nullptr;
};
