#include "tools/content/Sound.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// FNV-1a, so that every voice name gets its own fixed melody.
uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

struct Mixer {
  std::vector<double> buf;
  explicit Mixer(double seconds) : buf(static_cast<size_t>(seconds * kSampleRate), 0.0) {}

  // A note with a soft attack and exponential decay; harmonics give a warmer timbre.
  void note(double start, double len, double hz, double amp, double decay = 6.0,
            std::initializer_list<double> harmonics = {1.0, 0.35, 0.12}, double vibrato = 0) {
    size_t s0 = static_cast<size_t>(start * kSampleRate);
    size_t n = static_cast<size_t>(len * kSampleRate);
    double phase = 0;
    for (size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
      double t = i / double(kSampleRate);
      double env =
          std::min(1.0, t / 0.006) * std::exp(-decay * t) * std::min(1.0, (len - t) / 0.01);
      double f = hz * (1 + vibrato * std::sin(2 * kPi * 5.5 * t));
      phase += 2 * kPi * f / kSampleRate;
      double v = 0;
      int k = 1;
      for (double h : harmonics) v += h * std::sin(phase * k++);
      buf[s0 + i] += amp * env * v;
    }
  }
  // Filtered noise burst (clicks, card swishes, the bomb).
  void noise(double start, double len, double amp, double decay, double smooth, uint32_t seed) {
    size_t s0 = static_cast<size_t>(start * kSampleRate);
    size_t n = static_cast<size_t>(len * kSampleRate);
    double lp = 0;
    for (size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      double r = ((seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
      lp += (r - lp) * smooth;
      double t = i / double(kSampleRate);
      buf[s0 + i] += amp * lp * std::exp(-decay * t) * std::min(1.0, (len - t) / 0.005);
    }
  }
  std::vector<int16_t> out(double gain = 1.0) const {
    double peak = 1e-9;
    for (double v : buf) peak = std::max(peak, std::fabs(v));
    double g = std::min(gain, 0.7 / peak) * 32767;
    std::vector<int16_t> r(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) r[i] = static_cast<int16_t>(std::lround(buf[i] * g));
    return r;
  }
};

}  // namespace

std::vector<int16_t> SynthEffect(const std::string& tone, const std::string& seedName) {
  uint32_t h = Hash(seedName);
  if (tone == "click") {
    Mixer m(0.09);
    m.noise(0, 0.05, 0.8, 60, 0.5, h);
    m.note(0, 0.08, 1200, 0.4, 50);
    return m.out();
  }
  if (tone == "deal") {
    Mixer m(0.12);
    m.noise(0, 0.11, 0.9, 30, 0.25, h);
    return m.out(0.8);
  }
  if (tone == "chime") {
    Mixer m(0.7);
    m.note(0, 0.6, NoteHz(3), 0.5, 4);
    m.note(0.12, 0.55, NoteHz(10), 0.4, 4);
    return m.out();
  }
  if (tone == "start") {
    Mixer m(0.8);
    const int seq[] = {3, 7, 10, 15};
    for (int i = 0; i < 4; ++i) m.note(i * 0.12, 0.4, NoteHz(seq[i]), 0.5, 5);
    return m.out();
  }
  if (tone == "boom") {
    Mixer m(1.0);
    m.noise(0, 0.95, 1.0, 4, 0.06, h);
    m.note(0, 0.9, 55, 0.8, 4, {1.0, 0.5});
    return m.out();
  }
  if (tone == "tick") {
    Mixer m(0.12);
    m.note(0, 0.1, 1760, 0.5, 40, {1.0});
    return m.out(0.7);
  }
  if (tone == "win") {
    Mixer m(1.3);
    const int seq[] = {3, 7, 10, 15, 19};
    for (int i = 0; i < 5; ++i) m.note(i * 0.13, i == 4 ? 0.6 : 0.3, NoteHz(seq[i]), 0.5, 4);
    return m.out();
  }
  if (tone == "lose") {
    Mixer m(1.2);
    const int seq[] = {7, 5, 2, -2};
    for (int i = 0; i < 4; ++i) m.note(i * 0.2, i == 3 ? 0.6 : 0.3, NoteHz(seq[i]), 0.5, 3);
    return m.out();
  }
  if (tone == "end") {
    Mixer m(0.8);
    m.note(0, 0.35, NoteHz(3), 0.5, 4);
    m.note(0.2, 0.55, NoteHz(-2), 0.5, 4);
    return m.out();
  }
  // "voice" and "phrase": a short syllable-like melody, distinct per name; vibrato and
  // odd harmonics make it sound like a voice cue rather than a bell.
  int syllables = tone == "phrase" ? 4 + int(h % 3) : 1 + int(h % 3);
  double len = tone == "phrase" ? 0.16 : 0.13;
  Mixer m(syllables * len + 0.15);
  int base = -7 + int((h >> 4) % 10);
  for (int i = 0; i < syllables; ++i) {
    int step = int((h >> (8 + 3 * i)) % 7) - 3;
    m.note(i * len, len + 0.05, NoteHz(base + step), 0.5, 7, {1.0, 0.0, 0.45, 0.0, 0.2}, 0.012);
  }
  return m.out();
}

std::vector<int16_t> SynthTune(const std::string& tune) {
  // A pentatonic melody over a bass line, 4 bars of 4 beats; notes end before the loop point.
  const bool table = tune == "table";
  const double beat = table ? 0.3 : 0.4;
  const int melody[2][16] = {{3, 5, 7, 10, 7, 5, 3, 0, 3, 5, 7, 12, 10, 7, 5, 3},
                             {10, 12, 15, 12, 10, 7, 10, 5, 7, 10, 12, 10, 7, 5, 3, 5}};
  const int bass[4] = {-21, -16, -14, -21};
  Mixer m(16 * beat);
  for (int i = 0; i < 16; ++i)
    m.note(i * beat, beat * 0.95, NoteHz(melody[table ? 1 : 0][i]), 0.35, 3.5);
  for (int bar = 0; bar < 4; ++bar)
    for (int b = 0; b < 4; b += 2)
      m.note((bar * 4 + b) * beat, beat * 1.9, NoteHz(bass[bar]), 0.3, 2.0, {1.0, 0.3});
  return m.out(0.8);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

namespace {

// Runs a program with its arguments (no shell), its output discarded; its error output is
// kept for the build log. The text of a failure, or empty on success.
std::string Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return argv[0] + ": " + std::strerror(rc);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return argv[0] + ": " + std::strerror(errno);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return argv[0] + " failed (status " + std::to_string(status) + ")";
  return {};
}

// A command line: the program, then each part: a path or the words as one argument, a
// const char* split at its blanks into options.
void AddPart(std::vector<std::string>& args, const std::string& whole) { args.push_back(whole); }
void AddPart(std::vector<std::string>& args, const char* options) {
  std::string word;
  for (const char* c = options;; ++c) {
    if (*c == ' ' || *c == 0) {
      if (!word.empty()) args.push_back(word);
      word.clear();
      if (*c == 0) return;
    } else {
      word += *c;
    }
  }
}
template <typename... Parts>
std::vector<std::string> Args(const std::string& program, const Parts&... parts) {
  std::vector<std::string> args{program};
  (AddPart(args, parts), ...);
  return args;
}

}  // namespace

bool SpeakWav(const SpeechTools& tools, const std::string& words, const std::string& path,
              std::string& error) {
  if (words.empty()) {
    error = "no words to speak for " + path;
    return false;
  }
  if (words[0] == '-') {  // espeak-ng would read them as an option
    error = "the words for " + path + " begin with '-'";
    return false;
  }
  const std::string raw = path + ".speech.wav";
  std::string failure = Run(Args(tools.espeak, "-v", kSpeechVoice, "-s 175 -w", raw, words));
  static_assert(kSampleRate == 22050, "the sox line names the rate");
  // -R: fixed seeds, so the bytes repeat; -D: no dither. Silence is trimmed at both ends
  // (the file is reversed to trim its tail), the peak set to -3 dB like the tones.
  if (failure.empty())
    failure =
        Run(Args(tools.sox, "-R -D", raw, "-b 16 -r 22050 -c 1 -e signed-integer -t wav", path,
                 "silence 1 0.02 0.3% reverse silence 1 0.02 0.3% reverse norm -3 "
                 "pad 0.01 0.05"));
  std::remove(raw.c_str());
  if (!failure.empty()) {
    error = "cannot speak \"" + words + "\" into " + path + ": " + failure;
    return false;
  }
  return true;
}

}  // namespace content
