#include "platform/HostPlatform.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "shell/AppLog.h"
#include "shell/DeploymentConfig.h"

#if DDZ_HAVE_ENGINE
#include "engine/Director.h"
#endif

extern char** environ;

namespace {

// Texts handed out during the current frame; a deque keeps earlier ones in place.
std::deque<std::string>& FrameTexts() {
  static std::deque<std::string> texts;
  return texts;
}

// The frame that the kept texts belong to. With the engine, a text made in an earlier frame
// is freed by the next fetch, so nothing needs to call ReleaseHostFrameTexts.
uint64_t& TextsFrame() {
  static uint64_t frame = 0;
  return frame;
}

uint64_t CurrentFrame() {
#if DDZ_HAVE_ENGINE
  if (const engine::Director* director = engine::Director::get()) return director->getFrameCount();
#endif
  return TextsFrame();
}

std::function<void()>& ExitHook() {
  static std::function<void()> hook;
  return hook;
}

struct Download {
  std::string body;
  bool tooLong = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  Download* d = static_cast<Download*>(user);
  const size_t n = size * count;
  if (d->body.size() + n > static_cast<size_t>(kMaxWebAnswerBytes)) {
    d->tooLong = true;
    return 0;  // makes curl stop with a write error
  }
  d->body.append(data, n);
  return n;
}

void InitCurlOnce() {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Fetches `url` into `body`; false on any failure, with `failure` the line to log (never
// the answer). Logs nothing itself, so that a worker thread may run it.
bool Fetch(const char* url, const tagWebTimeouts& timeouts, std::string& body,
           std::string& failure) {
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    failure = "GetWebUrl: cannot start a transfer";
    return false;
  }
  Download d;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.lConnectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.lTotalMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  if (d.tooLong) {
    failure =
        "GetWebUrl: the answer is longer than " + std::to_string(kMaxWebAnswerBytes) + " bytes";
    return false;
  }
  if (rc != CURLE_OK) {
    failure = std::string("GetWebUrl: ") + (error[0] ? error : curl_easy_strerror(rc));
    return false;
  }
  if (status < 200 || status > 299) {
    failure = "GetWebUrl: the server answered with status " + std::to_string(status);
    return false;
  }
  body = std::move(d.body);
  return true;
}

// Keeps `body` as a text of the current frame and returns it.
const char* KeepForFrame(std::string body) {
  const uint64_t frame = CurrentFrame();
  if (frame != TextsFrame()) {
    FrameTexts().clear();
    TextsFrame() = frame;
  }
  FrameTexts().push_back(std::move(body));
  return FrameTexts().back().c_str();
}

}  // namespace

const char* TCPSocketGetUrl(const char* url, const tagWebTimeouts& timeouts) {
  std::string body, failure;
  if (url == nullptr || url[0] == '\0' || !Fetch(url, timeouts, body, failure)) body.clear();
  if (!failure.empty()) AppLog("%s", failure.c_str());
  return KeepForFrame(std::move(body));
}

struct CWebFetch::State {
  mutable std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  std::string body, failure;
};

std::shared_ptr<CWebFetch> CWebFetch::Start(const std::string& url,
                                            const tagWebTimeouts& timeouts) {
  auto state = std::make_shared<State>();
  InitCurlOnce();  // on the main thread, before any worker uses curl
  std::thread([state, url, timeouts] {
    std::string body, failure;
    if (url.empty() || !Fetch(url.c_str(), timeouts, body, failure)) body.clear();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->body = std::move(body);
    state->failure = std::move(failure);
    state->done = true;
    state->arrived.notify_all();
  }).detach();
  return std::shared_ptr<CWebFetch>(new CWebFetch(std::move(state)));
}

bool CWebFetch::IsDone() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return m_State->done;
}

bool CWebFetch::WaitDone(double seconds) const {
  std::unique_lock<std::mutex> lock(m_State->mutex);
  if (seconds > 0)
    m_State->arrived.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return m_State->done; });
  return m_State->done;
}

const char* CWebFetch::Answer() {
  std::string body, failure;
  {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    if (!m_State->done) return nullptr;
    body = m_State->body;
    failure = std::move(m_State->failure);  // logged once
    m_State->failure.clear();
  }
  if (!failure.empty()) AppLog("%s", failure.c_str());
  return KeepForFrame(std::move(body));
}

void ReleaseHostFrameTexts() { FrameTexts().clear(); }

void TCPSocketUpdateVerion(bool update) {
  const std::string page = GetDeploymentConfig().UpdatePage();
  AppLog("updateVerion(%d): opening %s", update ? 1 : 0, page.c_str());
  // A fixed argument vector: the page is one argument of xdg-open, never shell text.
  char opener[] = "xdg-open";
  std::string arg = page;
  char* argv[] = {opener, arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    AppLog("updateVerion: cannot start xdg-open: %s", std::strerror(rc));
    return;
  }
  // The program does not wait for the opener; a detached thread reaps it.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      AppLog("updateVerion: xdg-open failed (status %d)", status);
  }).detach();
}

void SetHostExitHook(std::function<void()> hook) { ExitHook() = std::move(hook); }

void HostEndMainLoop() {
  if (ExitHook()) {
    ExitHook()();
    return;
  }
#if DDZ_HAVE_ENGINE
  if (engine::Director* director = engine::Director::get()) {
    director->end();
    return;
  }
#endif
  AppLog("end of the main loop requested, but no main loop is installed");
}
