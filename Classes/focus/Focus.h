// Remote-control focus navigation: items linked by the four arrow keys inside a layer,
// layers linked inside a group, groups stacked by z order (a dialog's group above the
// screen's group takes the focus), and the pointing-hand icon that shows the focus.
//
// The model never touches a node: it tells the owner of each item about every change
// through CFocusCallBack, and the owner draws the focus (usually with a CFocusIcon).
//
// Ownership: the root CFocusMain owns its groups, a group owns its layers, a layer owns
// its items. A layer that AddFocusLayer refused stays with the caller (delete it).
// Nodes are never owned. Main thread only.
//
// Callbacks may change the model (a dialog removes its own group on enter, a screen clears
// everything when it replaces itself): whatever is destroyed while an event is being
// delivered is freed only once the outermost model call returns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Backend.h"  // engine::KeyCode
#include "engine/Node.h"
#include "engine/Sprite.h"

// ---- Events -----------------------------------------------------------------------------

enum enFocusEvent {
  enFocusIn = 1,     // the item became the focused item
  enFocusOut = 2,    // the item stopped being the focused item
  enFocusEnter = 3,  // enter while the item is the current item of the current layer
  enFocusBack = 4,   // back, routed through the model, while the item is current
};

// Receiver of the events of the items it registered; `node` and `id` are the item's.
class CFocusCallBack {
 public:
  virtual ~CFocusCallBack() = default;
  virtual void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) = 0;
};

// Arrow codes of keyArrowClicked.
inline constexpr int kFocusKeyLeft = 4;
inline constexpr int kFocusKeyUp = 5;
inline constexpr int kFocusKeyRight = 6;
inline constexpr int kFocusKeyDown = 7;

// The host's remote-control key codes (4 back, 82 menu, 23 centre, 21/19/22/20 left, up,
// right, down) as keypad keys; any other code gives KeyCode::None (ignored).
engine::KeyCode FocusKeyFromHostCode(int hostCode);

// ---- Item -------------------------------------------------------------------------------

// One focusable node of a layer. Made by CFocusLayer::AddItem, owned by its layer.
struct tagFocusItme {
  engine::Node* pNode = nullptr;        // not owned
  CFocusCallBack* pCallBack = nullptr;  // the layer's callback when the item was added
  int32_t nID = -1;                     // unique within the layer
  int32_t nLeftLinkID = -1;             // item reached by each arrow key, -1 for none
  int32_t nRightLinkID = -1;
  int32_t nUpLinkID = -1;
  int32_t nDownLinkID = -1;
};

// ---- Layer ------------------------------------------------------------------------------

class CFocusLayer {
 public:
  // A new, empty layer whose items will report to `callBack` (may be nullptr).
  static CFocusLayer* create(CFocusCallBack* callBack);
  ~CFocusLayer();
  CFocusLayer(const CFocusLayer&) = delete;
  CFocusLayer& operator=(const CFocusLayer&) = delete;

  // Appends an item (note the link order up, down, left, right). False, and nothing
  // added, if the layer already holds the id. The first item becomes current, silently.
  bool AddItem(engine::Node* node, int id, int up, int down, int left, int right);
  bool AddItem(engine::Node* node, int id) { return AddItem(node, id, -1, -1, -1, -1); }

  // When the flag changes: the current item gets enFocusIn (gained) or enFocusOut (lost).
  void SetFocus(bool focus);
  // Makes item `id` current; with the focus the old one gets enFocusOut and the new one
  // enFocusIn (also when they are the same item). 0 if there is no such item.
  int SetSelect(int id);

  // Moves along the current item's link (4 left, 5 up, 6 right, 7 down): enFocusOut to
  // the old item, enFocusIn to the new one, 1. 0 (nothing moves) when disabled, without a
  // current item, for another key, a link of -1 or a link to an id this layer lacks.
  int keyArrowClicked(int key);
  // enFocusEnter / enFocusBack to the current item. 1 when sent, else 0.
  int keyEnterClicked();
  int keyBackClicked();

  tagFocusItme* SearchItem(int id) const;
  tagFocusItme* SearchItem(const engine::Node* node) const;
  // Removes and destroys the item (1), 0 if none matches. When it was current and the
  // layer has the focus it gets enFocusOut first; the first remaining item becomes
  // current and, with the focus, gets enFocusIn.
  int DelItem(int id);
  int DelItem(const engine::Node* node);
  void DelAll();  // destroys every item, silently; no current item remains

  // ---- Plain accessors ----
  void SetID(int id) { m_nID = id; }
  int GetID() const { return m_nID; }
  void SetZOrder(int z) { m_nZOrder = z; }
  int GetZOrder() const { return m_nZOrder; }
  void SetLinkID(int up, int down, int left, int right);
  void SetUpLinkID(int id) { m_nUpLinkID = id; }
  int GetUpLinkID() const { return m_nUpLinkID; }
  void SetDownLinkID(int id) { m_nDownLinkID = id; }
  int GetDownLinkID() const { return m_nDownLinkID; }
  void SetLeftLinkID(int id) { m_nLeftLinkID = id; }
  int GetLeftLinkID() const { return m_nLeftLinkID; }
  void SetRightLinkID(int id) { m_nRightLinkID = id; }
  int GetRightLinkID() const { return m_nRightLinkID; }
  void SetEnable(bool on) { m_bEnable = on; }
  bool GetEnable() const { return m_bEnable; }
  bool GetFocus() const { return m_bFocus; }
  CFocusCallBack* GetCallBack() const { return m_pCallBack; }
  tagFocusItme* GetCurItem() const { return m_pCurItem; }
  const std::vector<std::unique_ptr<tagFocusItme>>& GetItems() const { return m_Items; }

  // Item links and callback, by item id or by node. Getters of an absent item give -1,
  // setters of an absent item do nothing.
  int GetItemUpLinkID(int id) const;
  int GetItemDownLinkID(int id) const;
  int GetItemLeftLinkID(int id) const;
  int GetItemRightLinkID(int id) const;
  int GetItemUpLinkID(const engine::Node* node) const;
  int GetItemDownLinkID(const engine::Node* node) const;
  int GetItemLeftLinkID(const engine::Node* node) const;
  int GetItemRightLinkID(const engine::Node* node) const;
  void SetItemUpLinkID(int id, int link);
  void SetItemDownLinkID(int id, int link);
  void SetItemLeftLinkID(int id, int link);
  void SetItemRightLinkID(int id, int link);
  void SetItemUpLinkID(const engine::Node* node, int link);
  void SetItemDownLinkID(const engine::Node* node, int link);
  void SetItemLeftLinkID(const engine::Node* node, int link);
  void SetItemRightLinkID(const engine::Node* node, int link);
  void SetItemLinkID(int id, int up, int down, int left, int right);
  void SetItemLinkID(const engine::Node* node, int up, int down, int left, int right);
  void SetItemCallBack(int id, CFocusCallBack* callBack);
  void SetItemCallBack(const engine::Node* node, CFocusCallBack* callBack);

 private:
  explicit CFocusLayer(CFocusCallBack* callBack) : m_pCallBack(callBack) {}
  int DelItemAt(size_t index);

  tagFocusItme* m_pCurItem = nullptr;
  std::vector<std::unique_ptr<tagFocusItme>> m_Items;
  CFocusCallBack* m_pCallBack = nullptr;
  bool m_bEnable = true;
  bool m_bFocus = false;
  int32_t m_nID = -1;
  int32_t m_nZOrder = -1;
  int32_t m_nUpLinkID = -1, m_nDownLinkID = -1, m_nLeftLinkID = -1, m_nRightLinkID = -1;
};

// ---- Group ------------------------------------------------------------------------------

// All layers of one z order. Used through CFocusMain.
class CFocusLayerManager {
 public:
  explicit CFocusLayerManager(int zOrder) : m_nZOrder(zOrder) {}
  ~CFocusLayerManager();
  CFocusLayerManager(const CFocusLayerManager&) = delete;
  CFocusLayerManager& operator=(const CFocusLayerManager&) = delete;

  // Adopts the layer with its id, z order and links; it becomes current (silently) if
  // there is none. 0, adopting nothing, if the group already holds the id.
  int AddFocusLayer(CFocusLayer* layer, int id, int z, int up, int down, int left, int right);
  // When the flag changes: stored and passed to the current layer.
  void SetFocus(bool focus);
  // Makes layer `id` current: the old current layer loses the focus, the new one gains
  // it when the group holds the focus. 0 if there is no such layer.
  int SetSelect(int id);
  // The current layer tries the key; if it cannot move, the current layer's link for the
  // key leads to another layer of the group (old one loses the focus, new one gains it).
  // 0 when disabled or without a current layer, else 1.
  int keyArrowClicked(int key);
  int keyEnterClicked();  // passed to the current layer when enabled
  int keyBackClicked();
  // Removes and destroys layer `id` (1, or 0 when absent). If it was current it loses the
  // focus first; the first remaining layer becomes current and gains the focus when the
  // group holds it.
  int Del(int id);
  CFocusLayer* Search(int id) const;
  void DelAll();  // destroys every layer, silently; no current layer remains
  void SetEnable(bool on) { m_bEnable = on; }
  bool GetEnable() const { return m_bEnable; }
  bool GetFocus() const { return m_bFocus; }
  int GetZOrder() const { return m_nZOrder; }
  CFocusLayer* GetCurLayer() const { return m_pCurLayer; }
  const std::vector<std::unique_ptr<CFocusLayer>>& GetLayers() const { return m_FocusLayers; }
  bool Empty() const { return m_FocusLayers.empty(); }

 private:
  std::vector<std::unique_ptr<CFocusLayer>> m_FocusLayers;
  CFocusLayer* m_pCurLayer = nullptr;
  int32_t m_nZOrder;
  bool m_bEnable = true;
  bool m_bFocus = false;
};

// ---- Root -------------------------------------------------------------------------------

class CFocusMain {
 public:
  static CFocusMain* GetInstance();  // made on first use, lives to the end of the process

  // Adopts the layer into the group of z order `z` (made if needed, kept sorted highest
  // first) and returns 1; 0, adopting nothing, if any group holds a layer with this id
  // (or the layer is nullptr). A group of higher z order than the current one takes the
  // focus: the current group loses it, the group of `z` becomes current and gains it.
  int AddFocusLayer(CFocusLayer* layer, int id, int z, int up, int down, int left, int right);
  int AddFocusLayer(CFocusLayer* layer, int id, int z) {
    return AddFocusLayer(layer, id, z, -1, -1, -1, -1);
  }

  // Passed to the current group when enabled: 1; else 0.
  int keyArrowClicked(int key);
  int keyEnterClicked();
  int keyBackClicked();
  // A keypad key: arrows, enter and back as above; menu and None give 0.
  int keyClicked(engine::KeyCode key);

  // Every group that holds layer `id` makes it its current layer.
  void SetSelect(int id);
  CFocusLayer* Search(int id) const;
  // The first group (highest z order) removes its layer `id`; an emptied group is
  // destroyed and, if it was current, the next group becomes current without any focus
  // event. 0 when there are no groups, else 1.
  int Del(int id);
  // Destroys the group of z order `z`; if it was current, the first remaining group
  // becomes current and gains the focus. Returns 1.
  int DelZ(int z);
  void DelAll();  // destroys everything, silently; no current group remains
  void SetEnable(bool on) { m_bEnable = on; }
  bool GetEnable() const { return m_bEnable; }

  CFocusLayerManager* GetCurManager() const { return m_pCurManager; }
  CFocusLayerManager* SearchManager(int z) const;
  const std::vector<std::unique_ptr<CFocusLayerManager>>& GetManagers() const {
    return m_FocusManagers;
  }
  // The focused item: the current item of the current layer of the current group.
  tagFocusItme* GetFocusItem() const;
  // The model's invariants (distinct ids and z orders, sorted groups, current pointers
  // that point into their owners, a current one wherever the owner is not empty).
  bool CheckInvariants() const;

 private:
  CFocusMain() = default;
  std::vector<std::unique_ptr<CFocusLayerManager>> m_FocusManagers;
  CFocusLayerManager* m_pCurManager = nullptr;
  bool m_bEnable = true;
};

// ---- Focus icon -------------------------------------------------------------------------

// The pointing hand that marks the focus: a layer anchored at its bottom-left corner with
// two sprites (normal "Img_Hand_Nor.png", pressed "Img_Hand_Sel.png") whose top-left
// corner, the tip of the hand, sits at the icon's position. Starts invisible, normal hand,
// at (0, 0). Add it to a node that shares the coordinate space of the items it points at.
class CFocusIcon : public engine::Layer {
 public:
  static engine::RefPtr<CFocusIcon> create();
  CFocusIcon();
  ~CFocusIcon() override;

  // To the centre of the node's bounding box plus (dx, dy), and visible.
  void SetIconPos(engine::Node* node, float dx, float dy);
  // Pressed hand for 0.25 s, then the normal one again (dropped if the icon leaves the
  // screen first).
  void PlayAnimation();
  bool IsPressed() const { return m_bPressed; }
  engine::Sprite* GetNormalHand() const { return m_pNormal; }
  engine::Sprite* GetPressedHand() const { return m_pPressed; }

  // The pointing hand is for remote players; for a mouse or touch player it only covers
  // cards and buttons. A touch anywhere hides the hands of every icon (the icons keep
  // their own visibility and place, following the focus as before) until the next key,
  // which shows them again where the focus is.
  static bool IsPointerMode();
  static void SetPointerMode(bool bPointer);
  // The hand is drawn: the icon is visible and no touch came after the last key.
  bool IsShown() const { return isVisible() && !IsPointerMode(); }

  // Sees every touch first and never claims it; sees every key.
  bool onTouchBegan(engine::Touch* touch) override;
  void keyBackClicked() override;
  void keyMenuClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int key) override;

  static constexpr float kPressSeconds = 0.25f;

 private:
  void EndPress(float dt);
  // The hands as the press state and the pointer mode say.
  void ShowHands();
  engine::Sprite* m_pNormal = nullptr;  // children of the icon
  engine::Sprite* m_pPressed = nullptr;
  bool m_bPressed = false;
};
