/*
 * Keeps two scene factories in function-local statics and turns them into screens on demand. The
 * setters fill them, the Make functions call them, and the Replace functions hand the result to
 * the director. A factory that is unset or yields null causes a log line and no scene change.
 */
#include "services/ServiceScenes.h"

namespace {

ServiceSceneFactory& RoomListFactory() {
  static ServiceSceneFactory factory;
  return factory;
}

ServiceSceneFactory& GameHallFactory() {
  static ServiceSceneFactory factory;
  return factory;
}

bool ReplaceWith(const engine::RefPtr<engine::Scene>& next, const char* what) {
  if (!next) {
    engine::log("services: no %s to open", what);
    return false;
  }
  engine::Director::get()->replaceScene(next);
  return true;
}

}  // namespace

void SetRoomListSceneFactory(ServiceSceneFactory factory) {
  RoomListFactory() = std::move(factory);
}

void SetGameHallSceneFactory(ServiceSceneFactory factory) {
  GameHallFactory() = std::move(factory);
}

engine::RefPtr<engine::Scene> MakeRoomListScene() {
  // The first call fetches the stored function and the second runs it; running an empty
  // std::function would throw, hence the test.
  return RoomListFactory() ? RoomListFactory()() : nullptr;
}

engine::RefPtr<engine::Scene> MakeGameHallScene() {
  return GameHallFactory() ? GameHallFactory()() : nullptr;
}

bool ReplaceWithRoomList() { return ReplaceWith(MakeRoomListScene(), "room list"); }

bool ReplaceWithGameHall() { return ReplaceWith(MakeGameHallScene(), "game hall"); }
