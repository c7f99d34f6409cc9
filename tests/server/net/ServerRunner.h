// Runs a server's loop on a thread of its own for a test, listening on a free loopback
// port; stops and joins it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/net/Server.h"

namespace srvtest {

class ServerRunner {
 public:
  explicit ServerRunner(srvnet::Limits limits = srvnet::Limits())
      : m_Server(std::make_unique<srvnet::Server>(limits)) {}
  ~ServerRunner() { Stop(); }

  srvnet::Server& Server() { return *m_Server; }

  // Adds a listener on 127.0.0.1, port 0; returns its port.
  std::uint16_t Listen() {
    std::string error;
    const int index = m_Server->AddListener("127.0.0.1", 0, error);
    EXPECT_GE(index, 0) << error;
    return index < 0 ? 0 : m_Server->ListenerPort(index);
  }
  void Start() {
    m_Thread = std::thread([this] { m_Server->Run(); });
  }
  void Stop() {
    if (!m_Thread.joinable()) return;
    m_Server->Stop();
    m_Thread.join();
  }
  // Waits for the loop to end by itself (a shutdown).
  void Join() {
    if (m_Thread.joinable()) m_Thread.join();
  }

 private:
  std::unique_ptr<srvnet::Server> m_Server;
  std::thread m_Thread;
};

}  // namespace srvtest
