// The application delegate: what the program does when the process has started, when it
// goes to the background and when it comes back. Start-up loads the payment plug-in, fixes
// the design resolution (960 x 640, stretched to fill the screen) and runs the logo screen;
// it also tells the offline game which screen to return to (the logon).
#pragma once

#include "engine/Director.h"

class AppDelegate {
 public:
  static constexpr float kDesignWidth = 960;
  static constexpr float kDesignHeight = 640;

  // The Director of the program's main loop (not owned).
  explicit AppDelegate(engine::Director& director) : m_Director(director) {}

  // Runs the start-up steps; true.
  bool applicationDidFinishLaunching();
  // Background: the frame loop stops and the music pauses.
  void applicationDidEnterBackground();
  // Foreground: the frame loop and the music go on.
  void applicationWillEnterForeground();
  // Whether the frame loop is stopped (the program's main loop skips frames meanwhile).
  bool IsInBackground() const { return m_bInBackground; }

 private:
  engine::Director& m_Director;
  bool m_bInBackground = false;
};
