// The focus model: items, layers, groups and the root.
#include <algorithm>
#include <set>

#include "focus/Focus.h"

namespace {

// ---- Deferred destruction ---------------------------------------------------------------
// Every public operation that may send an event opens a DispatchScope. Items, layers and
// groups removed while any scope is open are parked here and freed when the outermost
// scope closes, so a callback may remove the very layer or group that is calling it.

int g_dispatchDepth = 0;
// Each list owns its objects, so a pointer held further up the call stack stays readable until the
// drain.
std::vector<std::unique_ptr<tagFocusItme>> g_retiredItems;
std::vector<std::unique_ptr<CFocusLayer>> g_retiredLayers;
std::vector<std::unique_ptr<CFocusLayerManager>> g_retiredGroups;

// The lists are moved into locals first, so anything parked by a destructor lands in the emptied
// globals and the next turn of the loop takes it. Locals die in reverse order: items, then layers,
// then groups.
void DrainRetired() {
  // Destructors send no events, but free in a loop in case one parks more.
  while (!g_retiredItems.empty() || !g_retiredLayers.empty() || !g_retiredGroups.empty()) {
    auto groups = std::move(g_retiredGroups);
    auto layers = std::move(g_retiredLayers);
    auto items = std::move(g_retiredItems);
    g_retiredGroups.clear();
    g_retiredLayers.clear();
    g_retiredItems.clear();
  }
}

// Scopes nest: an Enter press opens one in CFocusMain, one in the group and one in the layer, so
// the depth reaches 3 and parked objects are freed only when it is back at 0. A copy would lower
// the count without having raised it, hence no copying.
struct DispatchScope {
  DispatchScope() { ++g_dispatchDepth; }
  ~DispatchScope() {
    if (--g_dispatchDepth == 0) DrainRetired();
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// Call these with a scope open; otherwise the object waits in its list until some later outermost
// scope closes.
void Retire(std::unique_ptr<tagFocusItme> p) { g_retiredItems.push_back(std::move(p)); }
void Retire(std::unique_ptr<CFocusLayer> p) { g_retiredLayers.push_back(std::move(p)); }
void Retire(std::unique_ptr<CFocusLayerManager> p) { g_retiredGroups.push_back(std::move(p)); }

// Delivers one event. The item's fields are read before the call: the callback may
// remove the item (it stays readable until the scope closes).
void Send(const tagFocusItme* item, enFocusEvent event) {
  // Callers may pass the current item of an empty layer, which is nullptr.
  if (!item || !item->pCallBack) return;
  CFocusCallBack* cb = item->pCallBack;
  engine::Node* node = item->pNode;
  int id = item->nID;
  cb->OnFocusEvent(event, node, id);
}

// The link of an item or a layer for an arrow key; -2 for a key that is not an arrow.
constexpr int kNotArrow = -2;
// The arguments run left, up, right, down, while AddItem and SetLinkID take up, down, left, right;
// a swap would still compile.
template <class T>
int LinkFor(const T& left, const T& up, const T& right, const T& down, int key) {
  switch (key) {
    case kFocusKeyLeft:
      return left;
    case kFocusKeyUp:
      return up;
    case kFocusKeyRight:
      return right;
    case kFocusKeyDown:
      return down;
    default:
      return kNotArrow;
  }
}

}  // namespace

// Codes without a case become None, which CFocusMain::keyClicked answers with 0, as it does Menu.
engine::KeyCode FocusKeyFromHostCode(int hostCode) {
  switch (hostCode) {
    case 4:
      return engine::KeyCode::Back;
    case 82:
      return engine::KeyCode::Menu;
    case 23:
      return engine::KeyCode::Enter;
    case 21:
      return engine::KeyCode::Left;
    case 19:
      return engine::KeyCode::Up;
    case 22:
      return engine::KeyCode::Right;
    case 20:
      return engine::KeyCode::Down;
    default:
      return engine::KeyCode::None;
  }
}

// ---- CFocusLayer ------------------------------------------------------------------------

CFocusLayer* CFocusLayer::create(CFocusCallBack* callBack) { return new CFocusLayer(callBack); }

CFocusLayer::~CFocusLayer() = default;

bool CFocusLayer::AddItem(engine::Node* node, int id, int up, int down, int left, int right) {
  if (SearchItem(id)) return false;
  auto item = std::make_unique<tagFocusItme>();
  item->pNode = node;
  item->pCallBack = m_pCallBack;
  item->nID = id;
  item->nUpLinkID = up;
  item->nDownLinkID = down;
  item->nLeftLinkID = left;
  item->nRightLinkID = right;
  m_Items.push_back(std::move(item));
  // The first item becomes current without an event, even when the layer already has the focus.
  if (!m_pCurItem) m_pCurItem = m_Items.back().get();
  return true;
}

// The flag changes before the event goes out, so a callback that asks for the same state again
// returns at the guard and sends nothing twice.
void CFocusLayer::SetFocus(bool focus) {
  DispatchScope scope;
  if (focus == m_bFocus) return;
  m_bFocus = focus;
  Send(m_pCurItem, focus ? enFocusIn : enFocusOut);
}

// Returns 0 only for an id that is unknown at the start. Without the focus the choice is just
// remembered, and the next SetFocus(true) sends focus-in to it. With the focus, choosing the
// current item again sends it focus-out and then focus-in.
int CFocusLayer::SetSelect(int id) {
  DispatchScope scope;
  if (!SearchItem(id)) return 0;
  tagFocusItme* old = m_pCurItem;
  if (!m_bFocus) {
    m_pCurItem = SearchItem(id);
    return 1;
  }
  Send(old, enFocusOut);
  tagFocusItme* item = SearchItem(id);  // the callback may have removed it
  if (!item) return 1;
  m_pCurItem = item;
  Send(item, enFocusIn);
  return 1;
}

// 0 tells the group that nothing moved and no event was sent, so it may try the layer's own link.
// If item 1 links right to item 2, Right on item 1 sends focus-out to 1, makes 2 current and sends
// focus-in to 2.
int CFocusLayer::keyArrowClicked(int key) {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurItem) return 0;
  const tagFocusItme& cur = *m_pCurItem;
  int link = LinkFor(cur.nLeftLinkID, cur.nUpLinkID, cur.nRightLinkID, cur.nDownLinkID, key);
  // The target must exist before focus-out is sent, or the old item would lose the focus with
  // nothing to take it over. Since -1 and -2 are caught here, an item with such an id cannot be
  // reached by an arrow.
  if (link == kNotArrow || link == -1 || !SearchItem(link)) return 0;
  Send(m_pCurItem, enFocusOut);
  // Looked up again because the focus-out callback may have deleted the target; the current item
  // is then left as the callback set it.
  tagFocusItme* next = SearchItem(link);
  if (!next) return 1;
  m_pCurItem = next;
  Send(next, enFocusIn);
  return 1;
}

int CFocusLayer::keyEnterClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurItem) return 0;
  Send(m_pCurItem, enFocusEnter);
  return 1;
}

int CFocusLayer::keyBackClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurItem) return 0;
  Send(m_pCurItem, enFocusBack);
  return 1;
}

tagFocusItme* CFocusLayer::SearchItem(int id) const {
  for (const auto& it : m_Items)
    if (it->nID == id) return it.get();
  return nullptr;
}

// AddItem checks ids only, so several items may share a node; the one added first is found.
tagFocusItme* CFocusLayer::SearchItem(const engine::Node* node) const {
  for (const auto& it : m_Items)
    if (it->pNode == node) return it.get();
  return nullptr;
}

// The index must be below the item count. It is turned into a pointer at once, because the
// focus-out callback may shift the list. In a focused layer with items 1, 2, 3 and 2 current,
// deleting 2 sends focus-out to 2, makes 1 current and sends focus-in to 1.
int CFocusLayer::DelItemAt(size_t index) {
  DispatchScope scope;
  tagFocusItme* item = m_Items[index].get();
  if (item == m_pCurItem && m_bFocus) Send(item, enFocusOut);
  // 1. Take the item out (the callback may already have done so).
  auto it = std::find_if(m_Items.begin(), m_Items.end(),
                         [item](const auto& p) { return p.get() == item; });
  if (it == m_Items.end()) return 1;
  // Moved out before the erase, which would otherwise free the item while a caller further up may
  // still be using it.
  std::unique_ptr<tagFocusItme> owned = std::move(*it);
  m_Items.erase(it);
  // 2. A removed current item hands over to the first remaining one.
  if (m_pCurItem == item) {
    m_pCurItem = m_Items.empty() ? nullptr : m_Items.front().get();
    if (m_bFocus) Send(m_pCurItem, enFocusIn);
  }
  Retire(std::move(owned));
  return 1;
}

int CFocusLayer::DelItem(int id) {
  for (size_t i = 0; i < m_Items.size(); ++i)
    if (m_Items[i]->nID == id) return DelItemAt(i);
  return 0;
}

int CFocusLayer::DelItem(const engine::Node* node) {
  for (size_t i = 0; i < m_Items.size(); ++i)
    if (m_Items[i]->pNode == node) return DelItemAt(i);
  return 0;
}

// Sends no focus-out. The layer keeps its focus flag, so an item added afterwards becomes current
// silently.
void CFocusLayer::DelAll() {
  DispatchScope scope;
  m_pCurItem = nullptr;
  // Moving leaves null pointers in the list; the clear below drops them before a search can meet
  // them.
  for (auto& it : m_Items) Retire(std::move(it));
  m_Items.clear();
}

void CFocusLayer::SetLinkID(int up, int down, int left, int right) {
  m_nUpLinkID = up;
  m_nDownLinkID = down;
  m_nLeftLinkID = left;
  m_nRightLinkID = right;
}

// Makes four functions per direction: a getter and a setter, each by id and by node. A getter
// answers -1 for an unknown item, the same value as for no link, and a setter ignores one. The
// link target is checked only when an arrow key is pressed.
#define DDZ_FOCUS_ITEM_LINK(Name, Field)                                        \
  int CFocusLayer::GetItem##Name##LinkID(int id) const {                        \
    const tagFocusItme* i = SearchItem(id);                                     \
    return i ? i->Field : -1;                                                   \
  }                                                                             \
  int CFocusLayer::GetItem##Name##LinkID(const engine::Node* node) const {      \
    const tagFocusItme* i = SearchItem(node);                                   \
    return i ? i->Field : -1;                                                   \
  }                                                                             \
  void CFocusLayer::SetItem##Name##LinkID(int id, int link) {                   \
    if (tagFocusItme* i = SearchItem(id)) i->Field = link;                      \
  }                                                                             \
  void CFocusLayer::SetItem##Name##LinkID(const engine::Node* node, int link) { \
    if (tagFocusItme* i = SearchItem(node)) i->Field = link;                    \
  }
DDZ_FOCUS_ITEM_LINK(Up, nUpLinkID)
DDZ_FOCUS_ITEM_LINK(Down, nDownLinkID)
DDZ_FOCUS_ITEM_LINK(Left, nLeftLinkID)
DDZ_FOCUS_ITEM_LINK(Right, nRightLinkID)
#undef DDZ_FOCUS_ITEM_LINK

void CFocusLayer::SetItemLinkID(int id, int up, int down, int left, int right) {
  if (tagFocusItme* i = SearchItem(id)) {
    i->nUpLinkID = up;
    i->nDownLinkID = down;
    i->nLeftLinkID = left;
    i->nRightLinkID = right;
  }
}

void CFocusLayer::SetItemLinkID(const engine::Node* node, int up, int down, int left, int right) {
  if (tagFocusItme* i = SearchItem(node)) SetItemLinkID(i->nID, up, down, left, right);
}

// Changes this one item only; with a nullptr callback Send skips it.
void CFocusLayer::SetItemCallBack(int id, CFocusCallBack* callBack) {
  if (tagFocusItme* i = SearchItem(id)) i->pCallBack = callBack;
}

void CFocusLayer::SetItemCallBack(const engine::Node* node, CFocusCallBack* callBack) {
  if (tagFocusItme* i = SearchItem(node)) i->pCallBack = callBack;
}

// ---- CFocusLayerManager -----------------------------------------------------------------

CFocusLayerManager::~CFocusLayerManager() = default;

// On 1 the group owns the layer; on 0 the caller still does. The first layer becomes current
// without receiving the focus, even if the group has it.
int CFocusLayerManager::AddFocusLayer(CFocusLayer* layer, int id, int z, int up, int down, int left,
                                      int right) {
  if (!layer || Search(id)) return 0;
  layer->SetID(id);
  layer->SetZOrder(z);
  layer->SetLinkID(up, down, left, right);
  m_FocusLayers.emplace_back(layer);
  if (!m_pCurLayer) m_pCurLayer = layer;
  return 1;
}

void CFocusLayerManager::SetFocus(bool focus) {
  DispatchScope scope;
  if (focus == m_bFocus) return;
  m_bFocus = focus;
  if (m_pCurLayer) m_pCurLayer->SetFocus(focus);
}

int CFocusLayerManager::SetSelect(int id) {
  DispatchScope scope;
  if (!Search(id)) return 0;
  // A layer shows the focus only while its group holds it: under a dialog's group the
  // screen's layers change silently and show the focus again when the dialog closes.
  if (m_pCurLayer && m_pCurLayer->GetID() == id) {
    if (m_bFocus) m_pCurLayer->SetFocus(true);
    return 1;
  }
  if (m_pCurLayer) m_pCurLayer->SetFocus(false);
  CFocusLayer* next = Search(id);  // the callback may have removed it
  if (!next) return 1;
  m_pCurLayer = next;
  if (m_bFocus) next->SetFocus(true);
  return 1;
}

// The current layer tries its item links first, and its own link counts only when it answers 0.
// Suppose layer 1 links right to layer 2 and its current item has right link -1: Right then takes
// the focus from layer 1 and gives it to the current item of layer 2. A press that moves nothing
// still returns 1; 0 means disabled or no layer.
int CFocusLayerManager::keyArrowClicked(int key) {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurLayer) return 0;
  CFocusLayer* cur = m_pCurLayer;
  if (cur->keyArrowClicked(key)) return 1;
  // The layer could not move (and sent nothing): follow the layer's own link.
  int link = LinkFor(cur->GetLeftLinkID(), cur->GetUpLinkID(), cur->GetRightLinkID(),
                     cur->GetDownLinkID(), key);
  if (link == kNotArrow || link == -1) return 1;
  CFocusLayer* next = Search(link);
  if (!next || next == cur) return 1;
  cur->SetFocus(false);
  next = Search(link);
  if (!next) return 1;
  m_pCurLayer = next;
  next->SetFocus(true);
  return 1;
}

int CFocusLayerManager::keyEnterClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurLayer) return 0;
  return m_pCurLayer->keyEnterClicked();
}

int CFocusLayerManager::keyBackClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurLayer) return 0;
  return m_pCurLayer->keyBackClicked();
}

// The focus is taken away while the layer is still in the list, so its callback can still find it
// there.
int CFocusLayerManager::Del(int id) {
  DispatchScope scope;
  CFocusLayer* layer = Search(id);
  if (!layer) return 0;
  if (layer == m_pCurLayer) layer->SetFocus(false);
  // 1. Take the layer out (the callback may already have done so).
  auto it = std::find_if(m_FocusLayers.begin(), m_FocusLayers.end(),
                         [layer](const auto& p) { return p.get() == layer; });
  if (it == m_FocusLayers.end()) return 1;
  std::unique_ptr<CFocusLayer> owned = std::move(*it);
  m_FocusLayers.erase(it);
  // 2. A removed current layer hands over to the first remaining one.
  if (m_pCurLayer == layer) {
    m_pCurLayer = m_FocusLayers.empty() ? nullptr : m_FocusLayers.front().get();
    if (m_pCurLayer && m_bFocus) m_pCurLayer->SetFocus(true);
  }
  Retire(std::move(owned));
  return 1;
}

CFocusLayer* CFocusLayerManager::Search(int id) const {
  for (const auto& l : m_FocusLayers)
    if (l->GetID() == id) return l.get();
  return nullptr;
}

void CFocusLayerManager::DelAll() {
  DispatchScope scope;
  m_pCurLayer = nullptr;
  for (auto& l : m_FocusLayers) Retire(std::move(l));
  m_FocusLayers.clear();
}

// ---- CFocusMain -------------------------------------------------------------------------

CFocusMain* CFocusMain::GetInstance() {
  static CFocusMain* instance = new CFocusMain();  // never destroyed: used until exit
  return instance;
}

// Layer ids are unique over all groups. With groups 10 and 0, a layer with z 5 gets a group
// between them and the focus stays with 10. Fill a layer before adding it if its first item is to
// get a focus-in: a layer that takes the focus while empty sends none, and AddItem sends none
// later.
int CFocusMain::AddFocusLayer(CFocusLayer* layer, int id, int z, int up, int down, int left,
                              int right) {
  DispatchScope scope;
  if (!layer || Search(id)) return 0;
  // 1. The group of z, made and inserted (highest first) when there is none.
  CFocusLayerManager* group = SearchManager(z);
  if (!group) {
    // Stops at the first group lower than z, or at the end, so inserting there keeps the
    // descending order.
    auto at = std::find_if(m_FocusManagers.begin(), m_FocusManagers.end(),
                           [z](const auto& g) { return g->GetZOrder() < z; });
    group = m_FocusManagers.insert(at, std::make_unique<CFocusLayerManager>(z))->get();
  }
  group->AddFocusLayer(layer, id, z, up, down, left, right);
  // 2. A higher group takes the focus; an equal or lower one leaves it where it is.
  if (!m_pCurManager || m_pCurManager->GetZOrder() < z) {
    if (m_pCurManager) m_pCurManager->SetFocus(false);
    group = SearchManager(z);  // the callback may have removed it
    if (!group) return 1;
    m_pCurManager = group;
    group->SetFocus(true);
  }
  return 1;
}

// The group's answer is dropped: 1 means a group was there to take the key, even if nothing moved.
int CFocusMain::keyArrowClicked(int key) {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurManager) return 0;
  m_pCurManager->keyArrowClicked(key);
  return 1;
}

int CFocusMain::keyEnterClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurManager) return 0;
  m_pCurManager->keyEnterClicked();
  return 1;
}

int CFocusMain::keyBackClicked() {
  DispatchScope scope;
  if (!m_bEnable || !m_pCurManager) return 0;
  m_pCurManager->keyBackClicked();
  return 1;
}

int CFocusMain::keyClicked(engine::KeyCode key) {
  switch (key) {
    case engine::KeyCode::Left:
    case engine::KeyCode::Up:
    case engine::KeyCode::Right:
    case engine::KeyCode::Down:
      // The enumerator's value goes on to LinkFor, so the arrow values of engine::KeyCode and the
      // kFocusKey constants must agree.
      return keyArrowClicked(static_cast<int>(key));
    case engine::KeyCode::Enter:
      return keyEnterClicked();
    case engine::KeyCode::Back:
      return keyBackClicked();
    default:
      return 0;
  }
}

// Changes the choice inside the group that holds the layer, but does not itself make that group
// current.
void CFocusMain::SetSelect(int id) {
  DispatchScope scope;
  // The loop runs over a copy because a callback may add or remove groups, which would invalidate
  // iterators of the real list. Removed groups stay allocated until the scope closes, so an old
  // address cannot belong to a new group.
  std::vector<CFocusLayerManager*> groups;
  for (const auto& g : m_FocusManagers) groups.push_back(g.get());
  for (CFocusLayerManager* g : groups) {
    // A callback of an earlier group may have removed this one.
    bool present = std::any_of(m_FocusManagers.begin(), m_FocusManagers.end(),
                               [g](const auto& p) { return p.get() == g; });
    if (present && g->Search(id)) g->SetSelect(id);
  }
}

CFocusLayer* CFocusMain::Search(int id) const {
  for (const auto& g : m_FocusManagers)
    if (CFocusLayer* l = g->Search(id)) return l;
  return nullptr;
}

CFocusLayerManager* CFocusMain::SearchManager(int z) const {
  for (const auto& g : m_FocusManagers)
    if (g->GetZOrder() == z) return g.get();
  return nullptr;
}

// Works on the highest group alone. 1 means there was a group to ask, not that the layer was
// found.
int CFocusMain::Del(int id) {
  DispatchScope scope;
  if (m_FocusManagers.empty()) return 0;
  CFocusLayerManager* first = m_FocusManagers.front().get();
  first->Del(id);
  // An emptied group goes; the next one becomes current without any focus event.
  auto it = std::find_if(m_FocusManagers.begin(), m_FocusManagers.end(),
                         [first](const auto& p) { return p.get() == first; });
  if (it != m_FocusManagers.end() && first->Empty()) {
    std::unique_ptr<CFocusLayerManager> owned = std::move(*it);
    it = m_FocusManagers.erase(it);
    if (m_pCurManager == first) m_pCurManager = it != m_FocusManagers.end() ? it->get() : nullptr;
    Retire(std::move(owned));
  }
  return 1;
}

// The removed group gets no focus-out, but if it was current, the highest remaining group gets the
// focus. A missing z also returns 1.
int CFocusMain::DelZ(int z) {
  DispatchScope scope;
  auto it = std::find_if(m_FocusManagers.begin(), m_FocusManagers.end(),
                         [z](const auto& g) { return g->GetZOrder() == z; });
  if (it == m_FocusManagers.end()) return 1;
  std::unique_ptr<CFocusLayerManager> owned = std::move(*it);
  m_FocusManagers.erase(it);
  // Compared before Retire, which leaves owned empty.
  bool wasCurrent = m_pCurManager == owned.get();
  Retire(std::move(owned));
  if (wasCurrent) {
    m_pCurManager = m_FocusManagers.empty() ? nullptr : m_FocusManagers.front().get();
    if (m_pCurManager) m_pCurManager->SetFocus(true);
  }
  return 1;
}

void CFocusMain::DelAll() {
  DispatchScope scope;
  m_pCurManager = nullptr;
  for (auto& g : m_FocusManagers) Retire(std::move(g));
  m_FocusManagers.clear();
}

// The item still belongs to its layer; nullptr when there is no current group, layer or item.
tagFocusItme* CFocusMain::GetFocusItem() const {
  if (!m_pCurManager || !m_pCurManager->GetCurLayer()) return nullptr;
  return m_pCurManager->GetCurLayer()->GetCurItem();
}

// Describes the state between operations. Inside a callback it can be false: when AddFocusLayer
// adds a higher group, the old one is still current while its focus-out is sent.
bool CFocusMain::CheckInvariants() const {
  // One set for all groups, since layer ids are unique throughout; itemIds starts anew for each
  // layer.
  std::set<int> layerIds;
  bool curFound = false;
  for (size_t g = 0; g < m_FocusManagers.size(); ++g) {
    const CFocusLayerManager& group = *m_FocusManagers[g];
    // Groups sorted highest first, z orders distinct, none empty.
    if (g > 0 && m_FocusManagers[g - 1]->GetZOrder() <= group.GetZOrder()) return false;
    if (group.Empty()) return false;
    curFound |= &group == m_pCurManager;
    bool curLayerFound = false;
    for (const auto& layer : group.GetLayers()) {
      if (!layerIds.insert(layer->GetID()).second) return false;
      if (layer->GetZOrder() != group.GetZOrder()) return false;
      curLayerFound |= layer.get() == group.GetCurLayer();
      std::set<int> itemIds;
      bool curItemFound = false;
      for (const auto& item : layer->GetItems()) {
        if (!itemIds.insert(item->nID).second) return false;
        curItemFound |= item.get() == layer->GetCurItem();
      }
      // An empty layer must have no current item; any other must have one from its own list.
      if (layer->GetItems().empty() ? layer->GetCurItem() != nullptr : !curItemFound) return false;
    }
    if (!curLayerFound) return false;
  }
  if (m_FocusManagers.empty()) return m_pCurManager == nullptr;
  // The current group is the highest one.
  return curFound && m_pCurManager == m_FocusManagers.front().get();
}
