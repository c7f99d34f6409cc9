// Procedural sounds of the content pack: short effects, voice cues and loopable tunes,
// written as WAV data (16-bit PCM, 22050 Hz, mono) whatever the file's extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr int kSampleRate = 22050;

// Samples of an effect: tone is "click", "chime", "deal", "start", "boom", "tick", "win",
// "lose", "end", "voice" or "phrase"; seedName makes each voice and phrase distinct.
std::vector<int16_t> SynthEffect(const std::string& tone, const std::string& seedName);
// A few seconds of a simple tune that loops without a click: "hall" or "table".
std::vector<int16_t> SynthTune(const std::string& tune);

// Writes a RIFF/WAVE file. False on an I/O error.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples);

// The programs that speak the voices: espeak-ng reads tone-numbered pinyin with its Mandarin
// voice, sox trims the silence around the words and sets the level. Both run without a shell;
// the same words give the same bytes. Empty paths: no speech, the voices stay tones.
struct SpeechTools {
  std::string espeak;
  std::string sox;
  bool available() const { return !espeak.empty() && !sox.empty(); }
};
constexpr const char* kSpeechVoice = "cmn-latn-pinyin";

// Speaks the words into a WAV file at path (22050 Hz, mono, 16-bit). False with a message.
bool SpeakWav(const SpeechTools& tools, const std::string& words, const std::string& path,
              std::string& error);

}  // namespace content
