// Internal to engine_sdl: the SoundBackend over SDL_mixer. When no audio device can be
// opened (or silence is asked for) it is silent: every call is accepted and does nothing.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/sdl/SdlRuntime.h"

namespace engine::sdl {

class SdlSound final : public SoundBackend {
 public:
  // Opens the mixer on the current audio driver (forced to "dummy" when dummyDriver).
  // silent: open nothing.
  SdlSound(bool silent, bool dummyDriver);
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  bool isOpen() const { return open_; }

  void playMusic(const std::string& path, bool loop) override;
  void stopMusic() override;
  void pauseMusic() override;
  void resumeMusic() override;
  bool isMusicPlaying() const override;  // playing and not paused
  unsigned playEffect(const std::string& path, bool loop) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void preloadEffect(const std::string& path) override;
  void unloadEffect(const std::string& path) override;
  void setMusicVolume(float v) override;
  void setEffectsVolume(float v) override;

  // Whether the effect with this id is still sounding.
  bool isEffectPlaying(unsigned id) const;

 private:
  Mix_Chunk* chunk(const std::string& path);  // cached; nullptr (logged once) when unreadable
  void freeMusic();

  SdlRuntimePtr runtime_;
  bool open_ = false;
  Mix_Music* music_ = nullptr;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::set<std::string> unreadable_;  // logged once, not tried again
  std::vector<unsigned> channelIds_;  // effect id now (or last) on each channel
  unsigned nextId_ = 1;
  int effectsVolume_ = MIX_MAX_VOLUME;
};

}  // namespace engine::sdl
