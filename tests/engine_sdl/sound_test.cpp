// The SDL_mixer sound backend on the dummy audio driver: real WAV data plays (also under an
// .mp3 name), missing and unreadable files are skipped, and the silent backend accepts all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>

#include "engine/sdl/SdlSound.h"
#include "tests/engine_sdl/TestFiles.h"

namespace engine::sdl {
namespace {

using testing::TempDir;

void put16(std::ofstream& f, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  f.write(b, 2);
}
void put32(std::ofstream& f, uint32_t v) {
  put16(f, static_cast<uint16_t>(v & 0xffff));
  put16(f, static_cast<uint16_t>(v >> 16));
}

// A mono 16-bit PCM WAV of a 440 Hz tone.
void writeTone(const std::string& path, double seconds) {
  const uint32_t rate = 22050;
  const uint32_t samples = static_cast<uint32_t>(rate * seconds);
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  put32(f, 36 + samples * 2);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, rate);
  put32(f, rate * 2);
  put16(f, 2);
  put16(f, 16);
  f.write("data", 4);
  put32(f, samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    put16(f,
          static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  }
}

class EngineSdlSound : public ::testing::Test {
 protected:
  void SetUp() override {
    writeTone(dir.file("tone.wav"), 3.0);
    writeTone(dir.file("music.mp3"), 3.0);  // WAV data under an .mp3 name
    std::ofstream(dir.file("broken.wav")) << "RIFF but nothing else";
  }
  TempDir dir;
};

TEST_F(EngineSdlSound, EffectsPlayStopAndGetDistinctIds) {
  SdlSound sound(false, true);
  ASSERT_TRUE(sound.isOpen());
  unsigned a = sound.playEffect(dir.file("tone.wav"), false);
  unsigned b = sound.playEffect(dir.file("music.mp3"), true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(sound.isEffectPlaying(a));
  EXPECT_TRUE(sound.isEffectPlaying(b));
  sound.stopEffect(a);
  EXPECT_FALSE(sound.isEffectPlaying(a));
  EXPECT_TRUE(sound.isEffectPlaying(b)) << "stopping one effect leaves the other";
  sound.setEffectsVolume(0.5f);
  sound.stopAllEffects();
  EXPECT_FALSE(sound.isEffectPlaying(b));

  // Unloading a playing effect stops it; playing it again loads it again.
  unsigned c = sound.playEffect(dir.file("tone.wav"), true);
  ASSERT_NE(c, 0u);
  sound.unloadEffect(dir.file("tone.wav"));
  EXPECT_FALSE(sound.isEffectPlaying(c));
  sound.preloadEffect(dir.file("tone.wav"));
  EXPECT_NE(sound.playEffect(dir.file("tone.wav"), false), 0u);
}

TEST_F(EngineSdlSound, MusicDetectedByContentPausesResumesStops) {
  SdlSound sound(false, true);
  ASSERT_TRUE(sound.isOpen());
  sound.setMusicVolume(0.8f);
  sound.playMusic(dir.file("music.mp3"), true);
  EXPECT_TRUE(sound.isMusicPlaying());
  sound.pauseMusic();
  EXPECT_FALSE(sound.isMusicPlaying());
  sound.resumeMusic();
  EXPECT_TRUE(sound.isMusicPlaying());
  sound.playMusic(dir.file("tone.wav"), false);  // replaces the current music
  EXPECT_TRUE(sound.isMusicPlaying());
  sound.stopMusic();
  EXPECT_FALSE(sound.isMusicPlaying());
}

TEST_F(EngineSdlSound, MissingAndUnreadableFilesAreSkipped) {
  SdlSound sound(false, true);
  ASSERT_TRUE(sound.isOpen());
  for (const char* name : {"missing.wav", "broken.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(sound.playEffect(dir.file(name), false), 0u);
    EXPECT_EQ(sound.playEffect(dir.file(name), true), 0u);  // remembered, not logged again
    sound.preloadEffect(dir.file(name));
    sound.unloadEffect(dir.file(name));
    sound.playMusic(dir.file(name), true);
    EXPECT_FALSE(sound.isMusicPlaying());
  }
  // A failed music load also ends the music that was playing before.
  sound.playMusic(dir.file("music.mp3"), true);
  EXPECT_TRUE(sound.isMusicPlaying());
  sound.playMusic(dir.file("missing.mp3"), true);
  EXPECT_FALSE(sound.isMusicPlaying());
  sound.stopEffect(12345);  // unknown ids are ignored
}

TEST_F(EngineSdlSound, SilentBackendAcceptsEverything) {
  SdlSound sound(true, false);
  EXPECT_FALSE(sound.isOpen());
  EXPECT_EQ(sound.playEffect(dir.file("tone.wav"), false), 0u);
  sound.playMusic(dir.file("music.mp3"), true);
  EXPECT_FALSE(sound.isMusicPlaying());
  sound.pauseMusic();
  sound.resumeMusic();
  sound.setMusicVolume(2.0f);
  sound.setEffectsVolume(-1.0f);
  sound.stopAllEffects();
  sound.stopMusic();
}

}  // namespace
}  // namespace engine::sdl
