// Sound: the facade the program calls (background music and effects) over a SoundBackend,
// and RecordingSound, a backend that records every request so tests can assert what was
// asked for. Paths are content names, resolved under the content folder before they reach
// the backend; a missing file is the backend's business (skipped with one log line).
#pragma once

#include <string>
#include <vector>

#include "engine/Backend.h"

namespace engine {

class Audio {
 public:
  explicit Audio(SoundBackend& backend) : backend_(backend) {}
  static Audio& get();  // the current Director's; a recording one when there is none

  void playBackgroundMusic(const std::string& name, bool loop = true);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  bool isBackgroundMusicPlaying() const;
  void preloadBackgroundMusic(const std::string& name) { (void)name; }  // loaded when played
  unsigned playEffect(const std::string& name, bool loop = false);      // 0 when not played
  void stopEffect(unsigned id);
  void stopAllEffects();
  void preloadEffect(const std::string& name);
  void unloadEffect(const std::string& name);
  void setBackgroundMusicVolume(float v);  // 0..1
  float getBackgroundMusicVolume() const { return musicVolume_; }
  void setEffectsVolume(float v);
  float getEffectsVolume() const { return effectsVolume_; }
  SoundBackend& backend() { return backend_; }

 private:
  SoundBackend& backend_;
  float musicVolume_ = 1, effectsVolume_ = 1;
};

class RecordingSound : public SoundBackend {
 public:
  struct Request {
    enum class Kind {
      PlayMusic,
      StopMusic,
      PauseMusic,
      ResumeMusic,
      PlayEffect,
      StopEffect,
      StopAllEffects,
      PreloadEffect,
      UnloadEffect,
      MusicVolume,
      EffectsVolume
    };
    Kind kind;
    std::string path;  // as given to the backend (full path)
    bool loop = false;
    float value = 0;  // volumes; the effect id for StopEffect
  };

  void playMusic(const std::string& path, bool loop) override;
  void stopMusic() override;
  void pauseMusic() override;
  void resumeMusic() override;
  bool isMusicPlaying() const override { return playing_ && !paused_; }
  unsigned playEffect(const std::string& path, bool loop) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void preloadEffect(const std::string& path) override;
  void unloadEffect(const std::string& path) override;
  void setMusicVolume(float v) override;
  void setEffectsVolume(float v) override;

  const std::vector<Request>& requests() const { return requests_; }
  std::vector<std::string> musicPlayed() const;               // paths of PlayMusic, in order
  std::vector<std::string> effectsPlayed() const;             // paths of PlayEffect, in order
  const std::string& currentMusic() const { return music_; }  // "" when stopped
  void clear() { requests_.clear(); }

 private:
  std::vector<Request> requests_;
  std::string music_;
  bool playing_ = false, paused_ = false;
  unsigned nextId_ = 0;
};

}  // namespace engine
