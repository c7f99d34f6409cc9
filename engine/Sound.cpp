/*
 * Forwards music and effect calls to a SoundBackend and supplies a backend that keeps a log in
 * place of sound. Audio turns content names into full paths and limits volumes to 0..1 before
 * passing them on, so a backend receives resolved paths. RecordingSound appends a Request for
 * every command and also tracks the music state, which lets isMusicPlaying() answer without audio.
 * The log and the music state are separate: clear() empties the log but leaves the current music
 * as it was.
 */
#include "engine/Sound.h"

#include <algorithm>

#include "engine/Content.h"
#include "engine/Director.h"

namespace engine {

// The Director is looked up on every call, so a caller moves to its Audio once one exists. The
// fallback pair is built on first use, backend first, because the Audio holds a reference to it.
Audio& Audio::get() {
  if (Director* d = Director::get()) return d->audio();
  static RecordingSound fallbackBackend;
  static Audio fallback(fallbackBackend);
  return fallback;
}

void Audio::playBackgroundMusic(const std::string& name, bool loop) {
  backend_.playMusic(FileUtils::fullPath(name), loop);
}
void Audio::stopBackgroundMusic() { backend_.stopMusic(); }
void Audio::pauseBackgroundMusic() { backend_.pauseMusic(); }
void Audio::resumeBackgroundMusic() { backend_.resumeMusic(); }
bool Audio::isBackgroundMusicPlaying() const { return backend_.isMusicPlaying(); }
unsigned Audio::playEffect(const std::string& name, bool loop) {
  return backend_.playEffect(FileUtils::fullPath(name), loop);
}
void Audio::stopEffect(unsigned id) { backend_.stopEffect(id); }
void Audio::stopAllEffects() { backend_.stopAllEffects(); }
void Audio::preloadEffect(const std::string& name) {
  backend_.preloadEffect(FileUtils::fullPath(name));
}
void Audio::unloadEffect(const std::string& name) {
  backend_.unloadEffect(FileUtils::fullPath(name));
}
void Audio::setBackgroundMusicVolume(float v) {
  // The clamped value is stored as well as sent, so after a call with 1.5 the getter returns 1.
  musicVolume_ = std::clamp(v, 0.0f, 1.0f);
  backend_.setMusicVolume(musicVolume_);
}
void Audio::setEffectsVolume(float v) {
  effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
  backend_.setEffectsVolume(effectsVolume_);
}

using Kind = RecordingSound::Request::Kind;

void RecordingSound::playMusic(const std::string& path, bool loop) {
  requests_.push_back({Kind::PlayMusic, path, loop, 0});
  music_ = path;
  playing_ = true;
  // A new track starts unpaused even if the previous one was paused.
  paused_ = false;
}
void RecordingSound::stopMusic() {
  requests_.push_back({Kind::StopMusic, {}, false, 0});
  music_.clear();
  playing_ = paused_ = false;
}
void RecordingSound::pauseMusic() {
  requests_.push_back({Kind::PauseMusic, {}, false, 0});
  // Pausing with no music is logged but leaves paused_ false.
  if (playing_) paused_ = true;
}
void RecordingSound::resumeMusic() {
  requests_.push_back({Kind::ResumeMusic, {}, false, 0});
  paused_ = false;
}
unsigned RecordingSound::playEffect(const std::string& path, bool loop) {
  requests_.push_back({Kind::PlayEffect, path, loop, 0});
  // Incrementing first makes the first id 1, which keeps 0 free to mean "not played".
  return ++nextId_;
}
void RecordingSound::stopEffect(unsigned id) {
  // The id shares the float field used for volumes, hence the cast.
  requests_.push_back({Kind::StopEffect, {}, false, static_cast<float>(id)});
}
void RecordingSound::stopAllEffects() { requests_.push_back({Kind::StopAllEffects, {}, false, 0}); }
void RecordingSound::preloadEffect(const std::string& path) {
  requests_.push_back({Kind::PreloadEffect, path, false, 0});
}
void RecordingSound::unloadEffect(const std::string& path) {
  requests_.push_back({Kind::UnloadEffect, path, false, 0});
}
void RecordingSound::setMusicVolume(float v) {
  requests_.push_back({Kind::MusicVolume, {}, false, v});
}
void RecordingSound::setEffectsVolume(float v) {
  requests_.push_back({Kind::EffectsVolume, {}, false, v});
}

std::vector<std::string> RecordingSound::musicPlayed() const {
  std::vector<std::string> out;
  for (auto& r : requests_)
    if (r.kind == Kind::PlayMusic) out.push_back(r.path);
  return out;
}

std::vector<std::string> RecordingSound::effectsPlayed() const {
  std::vector<std::string> out;
  for (auto& r : requests_)
    if (r.kind == Kind::PlayEffect) out.push_back(r.path);
  return out;
}

}  // namespace engine
