// The decoder manager before its module's serial port and its status port are
// there: it takes the hardware manager's commands, and opens the port once it
// appears.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "DecoderdTestSupport.h"

namespace {

TEST(StartupTest, CommandsAreTakenBeforeThePortAndThePublisherAndThePortIsOpenedWhenItComes) {
    const std::string Root = Sim::Board::Instance().SimRoot();
    ASSERT_NE(0, ::access((Root + "/dev/ttyS1").c_str(), F_OK));
    CreateC1100TokenLists();
    NewCommonList();
    ProtocolSetup();
    EXPECT_FALSE(ProtocolHasPort());
    EXPECT_TRUE(ProtocolOpenPort());

    // No module, no publisher: the absence is still taken and its texts kept for the publisher to come.
    const std::string Out = Captured([] { HandleDolbyCommand("DecoderPresent", "False"); });
    EXPECT_EQ(std::string::npos, Out.find("FAILED")) << Out;
    EXPECT_EQ(DS_NOT_PRESENT, cState::GetInstance()->GetState());
    EXPECT_FALSE(GetModuleInfo().DecoderInstalled);
    EXPECT_EQ("{\"DecoderState\":\"NotPresent\"}", GetStateText());
    EXPECT_NE(std::string::npos, GetStatusText().find("\"DecoderState\":\"NotPresent\"")) << GetStatusText();
    EXPECT_FALSE(GetClusterText().empty());

    // Bound later, the kept texts go out on request.
    PublishStatusCreateAt("inproc://decoder-startup");
    zsock_t* pSub = zsock_new_sub("inproc://decoder-startup", "");
    ASSERT_NE(nullptr, pSub);
    PublishDecoderState();
    RepublishStatus();
    char* pTopic = nullptr;
    char* pText = nullptr;
    zsock_set_rcvtimeo(pSub, 2000);
    ASSERT_EQ(0, zsock_recv(pSub, "ss", &pTopic, &pText));
    EXPECT_STREQ("DolbyOutputValid", pTopic);
    EXPECT_STREQ("{\"DecoderState\":\"NotPresent\"}", pText);
    free(pTopic);
    free(pText);
    zsock_destroy(&pSub);
    PublishStatusDestroy();

    // The module's port appears: it is opened, once.
    std::unique_ptr<Sim::DecoderEmulator> pEmulator(new Sim::DecoderEmulator(Root));
    std::thread Runner([&] { pEmulator->Run(); });
    EXPECT_TRUE(WaitFor([] { return !ProtocolOpenPort(); }, 5000));
    EXPECT_TRUE(ProtocolHasPort());
    EXPECT_TRUE(cProt::GetInstance()->PortIsOpen());
    EXPECT_FALSE(ProtocolOpenPort());
    pEmulator->Stop();
    Runner.join();
}

}  // namespace
