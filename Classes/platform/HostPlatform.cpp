#include "platform/HostPlatform.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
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

// Fetches `url` into `body`; false on any failure (logged without the answer).
bool Fetch(const char* url, const tagWebTimeouts& timeouts, std::string& body) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    AppLog("GetWebUrl: cannot start a transfer");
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
    AppLog("GetWebUrl: the answer is longer than %ld bytes", kMaxWebAnswerBytes);
    return false;
  }
  if (rc != CURLE_OK) {
    AppLog("GetWebUrl: %s", error[0] ? error : curl_easy_strerror(rc));
    return false;
  }
  if (status < 200 || status > 299) {
    AppLog("GetWebUrl: the server answered with status %ld", status);
    return false;
  }
  body = std::move(d.body);
  return true;
}

}  // namespace

const char* TCPSocketGetUrl(const char* url, const tagWebTimeouts& timeouts) {
  std::string body;
  if (url == nullptr || url[0] == '\0' || !Fetch(url, timeouts, body)) body.clear();
  const uint64_t frame = CurrentFrame();
  if (frame != TextsFrame()) {
    FrameTexts().clear();
    TextsFrame() = frame;
  }
  FrameTexts().push_back(std::move(body));
  return FrameTexts().back().c_str();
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
