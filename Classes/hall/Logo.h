// The logo screen: the logo picture, and one second later the version check against the
// web server's version page. An answer "big-small" above this client's 3-3 offers an
// update (forced when big is above 3, optional when only small is); anything else opens
// the logon screen. The page is fetched on a worker thread: the logo stays drawn and takes
// input meanwhile, and the answer is read at the first frame after it arrives. A clock that
// runs ahead of real time (headless, tests) is held back to it while the fetch runs, so a
// script sees the answer at the time it would have come.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

class CWebFetch;

class CLogo : public engine::Layer {
 public:
  static constexpr int kTagLogo = 8100;  // the layer in its scene
  static constexpr int kTagPicture = 1;
  static constexpr int kBoxZOrder = 99999;  // update boxes, on the running scene
  static constexpr int kBoxTag = 7001;
  static constexpr float kCheckDelay = 1.0f;  // seconds after entering
  static constexpr int kOwnMajor = 3;         // this client's version
  static constexpr int kOwnMinor = 3;
  static constexpr const char* kVersionPage = "/VUZPay/vuzUpdate.aspx?";
  static constexpr const char* kVersionQuery = "id=1";

  static engine::RefPtr<engine::Scene> scene();
  static engine::RefPtr<CLogo> create();

  // Replaces the running scene by the logon screen.
  static void jumpScene();
  // Appends each non-empty piece of `text` between separator characters (any character of
  // `separators`) to `out`; a null or empty text appends nothing.
  static void strSplit(const char* text, const char* separators, std::vector<std::string>& out);
  // The version link: the web server of the settings, the page and its query.
  static std::string VersionLink();

  void onEnter() override;

  // The version check (runs once: it cancels its own schedule first): starts the fetch.
  void OnT_CheckVersion(float dt);
  // Every frame while the fetch runs: once the answer is in, reads it.
  void OnT_WaitVersion(float dt);
  // The answer of the version page (empty when the host could not fetch it).
  void OnVersionAnswer(const char* answer);

  // Update boxes' answers: ask the host to update; open the logon screen; end the program.
  void OnMsgOK();
  void OnMsgNO();
  void OnMsgExit();

 private:
  CLogo() = default;
  void ShowUpdateBox(const char* gbText, engine::SEL_CallFunc cancel);
  std::shared_ptr<CWebFetch> m_VersionFetch;
  double m_dWaitedSeconds = 0;  // clock time since the fetch started
  std::chrono::steady_clock::time_point m_FetchStarted;
};
