// The services' link: the deployment settings it hands to the channel.
#include <gtest/gtest.h>

#include "net/ClientSocket.h"
#include "net/peer/NetPeer.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "tests/services/ServicesFixture.h"

namespace {

class ServicesLink : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    saved = GetDeploymentConfig();
  }
  void TearDown() override {
    SetDeploymentConfig(saved);
    ClientSocket::SetDefaultSendQueueLimit(0);
    ServicesTest::TearDown();
  }
  tagDeploymentConfig saved;
};

// The connect step hands the send queue limit of the settings to every channel.
TEST_F(ServicesLink, ConnectAppliesTheSendQueueLimitSetting) {
  netpeer::ScriptedPeer peer;
  peer.Accept();
  peer.Start();
  UsePeer(peer);
  tagDeploymentConfig config = saved;
  config.dwSendQueueLimit = 8192;
  SetDeploymentConfig(config);
  NetworkDelegate handler;
  GetServiceLink().ConnectLogon(&handler);
  EXPECT_EQ(ClientSocket::create()->GetSendQueueLimit(), 8192u);
  GetServiceLink().Close();
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
}

}  // namespace
