// The logo screen: the logo picture, and one second later the version check against the
// web server's version page. An answer "big-small" above this client's 3-3 offers an
// update (forced when big is above 3, optional when only small is); anything else opens
// the logon screen.
#pragma once

#include <string>
#include <vector>

#include "engine/Engine.h"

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

  // The version check (runs once: it cancels its own schedule first).
  void OnT_CheckVersion(float dt);

  // Update boxes' answers: ask the host to update; open the logon screen; end the program.
  void OnMsgOK();
  void OnMsgNO();
  void OnMsgExit();

 private:
  CLogo() = default;
  void ShowUpdateBox(const char* gbText, engine::SEL_CallFunc cancel);
};
