// The screens the account services lead back to. The services sit below the hall, so the
// hall program tells them how to make the room list and the game hall (at start-up); until
// then a screen that would open one stays where it is.
#pragma once

#include <functional>

#include "engine/Engine.h"

using ServiceSceneFactory = std::function<engine::RefPtr<engine::Scene>()>;

// The room list of this game: the lucky wheel and the lucky hand close to it.
void SetRoomListSceneFactory(ServiceSceneFactory factory);
// The game hall: the recharge screen's back button returns to it.
void SetGameHallSceneFactory(ServiceSceneFactory factory);

// A new scene of that screen, or nullptr while no factory is set.
engine::RefPtr<engine::Scene> MakeRoomListScene();
engine::RefPtr<engine::Scene> MakeGameHallScene();

// Replaces the running scene with a new one of that screen; false, changing nothing, while
// no factory is set.
bool ReplaceWithRoomList();
bool ReplaceWithGameHall();
