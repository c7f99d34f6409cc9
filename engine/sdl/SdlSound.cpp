/*
 * Plays one music track and up to 32 overlapping effects through SDL_mixer. Every playback call
 * depends on the constructor having opened the mixer; otherwise it returns at once, and playEffect
 * gives 0. Effects are loaded once per path and kept until unloaded, and each start gets an id
 * recorded against its channel, through which it is later stopped or queried.
 */
#include "engine/sdl/SdlSound.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

constexpr int kChannels = 32;

// Maps 0..1 to SDL_mixer's 0..128, clamping outside values: 0.5 gives 64 and 2.0 gives 128.
int toMixVolume(float v) {
  if (!(v > 0)) return 0;  // also NaN
  return static_cast<int>(std::lround(std::min(v, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SdlSound::SdlSound(bool silent, bool dummyDriver) {
  if (silent) return;
  // 1. Start audio, on the dummy driver when asked (tests, headless runs).
  if (dummyDriver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  runtime_ = std::make_shared<SdlRuntime>(SDL_INIT_AUDIO);
  // The driver is chosen during the start above, so the override is dropped and does not affect
  // later audio starts.
  if (dummyDriver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (!runtime_->ok()) {
    logLine("no audio: sound is off");
    return;
  }
  // 2. Open the mixer.
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    logLine("cannot open audio (%s): sound is off", Mix_GetError());
    return;
  }
  open_ = true;
  Mix_AllocateChannels(kChannels);
  channelIds_.assign(kChannels, 0);
}

// runtime_ is released after this body, so the mixer closes before the audio subsystem can stop.
// Channels are halted before their chunks are freed.
SdlSound::~SdlSound() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  freeMusic();
  for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
  chunks_.clear();
  Mix_CloseAudio();
}

void SdlSound::freeMusic() {
  if (music_ == nullptr) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music_);
  music_ = nullptr;
}

void SdlSound::playMusic(const std::string& path, bool loop) {
  if (!open_) return;
  freeMusic();
  // Loaded from a stream so the format is detected from the content, not the file name.
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  Mix_Music* music = rw != nullptr ? Mix_LoadMUS_RW(rw, 1) : nullptr;
  if (music == nullptr) {
    logLine("music %s skipped: %s", path.c_str(), rw != nullptr ? Mix_GetError() : SDL_GetError());
    return;
  }
  // Music counts plays where playEffect's channels count repeats, so 1 here and 0 there both mean
  // once.
  if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
    logLine("music %s skipped: %s", path.c_str(), Mix_GetError());
    Mix_FreeMusic(music);
    return;
  }
  music_ = music;
}

void SdlSound::stopMusic() {
  if (open_) freeMusic();
}

void SdlSound::pauseMusic() {
  if (open_ && music_ != nullptr) Mix_PauseMusic();
}

void SdlSound::resumeMusic() {
  if (open_ && music_ != nullptr) Mix_ResumeMusic();
}

bool SdlSound::isMusicPlaying() const {
  // Mix_PlayingMusic stays nonzero while paused, hence the second test; music_ stays set after a
  // track ends by itself.
  return open_ && music_ != nullptr && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

Mix_Chunk* SdlSound::chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  if (unreadable_.count(path) != 0) return nullptr;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  Mix_Chunk* c = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;  // format from the content
  if (c == nullptr) {
    logLine("effect %s skipped: %s", path.c_str(), rw != nullptr ? Mix_GetError() : SDL_GetError());
    // A failed path stays refused for this object's lifetime, even if the file appears later;
    // unloadEffect does not clear it.
    unreadable_.insert(path);
    return nullptr;
  }
  chunks_.emplace(path, c);
  return c;
}

unsigned SdlSound::playEffect(const std::string& path, bool loop) {
  if (!open_) return 0;
  Mix_Chunk* c = chunk(path);
  if (c == nullptr) return 0;
  int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  // The result is -1 when all channels are busy. A channel beyond the table could not be tracked
  // by id, so it is halted.
  if (channel < 0 || channel >= static_cast<int>(channelIds_.size())) {
    if (channel >= 0) Mix_HaltChannel(channel);
    logLine("effect %s not played: %s", path.c_str(), Mix_GetError());
    return 0;
  }
  Mix_Volume(channel, effectsVolume_);
  unsigned id = nextId_++;
  // After 4294967295 the counter wraps to 0 and restarts at 1.
  if (nextId_ == 0) nextId_ = 1;  // 0 means "not played"
  channelIds_[static_cast<size_t>(channel)] = id;
  return id;
}

bool SdlSound::isEffectPlaying(unsigned id) const {
  if (!open_ || id == 0) return false;
  for (size_t ch = 0; ch < channelIds_.size(); ++ch) {
    // An id outlives its sound until the channel is reused, so the mixer is asked as well.
    if (channelIds_[ch] == id) return Mix_Playing(static_cast<int>(ch)) != 0;
  }
  return false;
}

void SdlSound::stopEffect(unsigned id) {
  if (!open_ || id == 0) return;
  for (size_t ch = 0; ch < channelIds_.size(); ++ch) {
    if (channelIds_[ch] == id) {
      Mix_HaltChannel(static_cast<int>(ch));
      channelIds_[ch] = 0;
    }
  }
}

void SdlSound::stopAllEffects() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  std::fill(channelIds_.begin(), channelIds_.end(), 0u);
}

void SdlSound::preloadEffect(const std::string& path) {
  if (open_) chunk(path);
}

void SdlSound::unloadEffect(const std::string& path) {
  if (!open_) return;
  auto it = chunks_.find(path);
  if (it == chunks_.end()) return;
  for (size_t ch = 0; ch < channelIds_.size(); ++ch) {
    // Must run before the chunk is freed, while the pointer still identifies its channels.
    if (Mix_GetChunk(static_cast<int>(ch)) == it->second) channelIds_[ch] = 0;
  }
  Mix_FreeChunk(it->second);  // halts the channels that still play it
  chunks_.erase(it);
}

void SdlSound::setMusicVolume(float v) {
  if (open_) Mix_VolumeMusic(toMixVolume(v));
}

void SdlSound::setEffectsVolume(float v) {
  // Kept even when closed; playEffect applies it to each channel it starts.
  effectsVolume_ = toMixVolume(v);
  if (open_) Mix_Volume(-1, effectsVolume_);
}

}  // namespace engine::sdl
