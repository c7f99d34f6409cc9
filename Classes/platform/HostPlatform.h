// Host operations, served on the desktop: the web-link fetch, the version update, and the
// end of the program's main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

// Bounds of one web fetch.
struct tagWebTimeouts {
  long lConnectMs = 5000;  // connecting to the web server
  long lTotalMs = 10000;   // the whole exchange, connection included
};

// The largest answer taken; a longer one counts as no answer.
inline constexpr long kMaxWebAnswerBytes = 1 << 20;

// HTTP(S) GET of `url` (a complete web link, UTF-8). Returns the body of a successful (2xx)
// answer as a zero-terminated text, or an empty text on any failure (bad link, refused
// connection, timeout, an error status, an answer over kMaxWebAnswerBytes). Only http and
// https are followed, redirects included. Blocks until the answer or the timeout. The text
// is owned here and stays valid until the end of the current frame
// (ReleaseHostFrameTexts). Main thread only.
const char* TCPSocketGetUrl(const char* url, const tagWebTimeouts& timeouts = tagWebTimeouts{});

// The same fetch on a worker thread, so that the frames go on while a web server is slow
// or silent. Started and read on the main thread; the worker keeps what it needs, so the
// handle may be dropped at any time (the fetch then ends within its timeouts, unread).
class CWebFetch {
 public:
  static std::shared_ptr<CWebFetch> Start(const std::string& url,
                                          const tagWebTimeouts& timeouts = tagWebTimeouts{});
  // True once the answer (or the failure) is in.
  bool IsDone() const;
  // IsDone, after waiting up to `seconds` for it.
  bool WaitDone(double seconds) const;
  // When done: what TCPSocketGetUrl would have returned (a text of the current frame; a
  // failure logged here, as there); nullptr while the fetch runs.
  const char* Answer();

  struct State;  // shared with the worker

 private:
  explicit CWebFetch(std::shared_ptr<State> state) : m_State(std::move(state)) {}
  std::shared_ptr<State> m_State;
};

// Opens the configured download page of a new version with the desktop's opener
// (xdg-open, started without a shell) and returns at once; logs what it did.
void TCPSocketUpdateVerion(bool update);

// The end of a frame: frees the texts that TCPSocketGetUrl returned during it. While the
// engine's Director runs, texts of earlier frames are also freed by the next fetch, so a
// frame loop without a Director is the only one that must call this (after every callback
// of the frame has run).
void ReleaseHostFrameTexts();

// How the program's main loop is ended, when the program wants more than the default (an
// empty function restores it).
void SetHostExitHook(std::function<void()> hook);
// Ends the main loop: the installed hook, else the running engine Director's end(); with
// neither, the request is only logged.
void HostEndMainLoop();
