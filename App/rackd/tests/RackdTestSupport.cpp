/*
 * Builds and dismantles the simulated board around each test and counts the bus traffic it
 * recorded. SetUp loads the board, switches to virtual time and hands the decoder publisher a
 * PeerReader socket; the test then brings up buses and devices and moves time with Tick. The
 * counters read the board's journal, which covers the test so far. TearDown deletes the singletons
 * first, then detaches the sockets and resets the board.
 */
#include "RackdTestSupport.h"

#include "AmpInterface.h"
#include "Asrc.h"
#include "AudioClock.h"
#include "Devices.h"
#include "DolbyDetect.h"
#include "ExternalGpio.h"
#include "Fans.h"
#include "FpgaCore.h"
#include "FpgaDecoder.h"
#include "FpgaDolbyDetect.h"
#include "FpgaMatrix.h"
#include "FpgaMisc.h"
#include "FpgaMixer.h"
#include "FpgaOutMix.h"
#include "GpioExpA.h"
#include "I2cBus.h"
#include "JsonPubVersions.h"
#include "LedControl.h"
#include "MainCzmq.h"
#include "MixChanSet.h"
#include "PublishDolbyDetect.h"
#include "VersionsFp.h"

namespace rackdtest {

PeerReader::PeerReader() {
    static int Count = 0;
    // The counter gives each reader an endpoint of its own, so two readers alive at once cannot
    // receive each other's messages.
    const std::string Endpoint = "inproc://rackd-peer-" + std::to_string(++Count);
    pPub = zsock_new(ZMQ_PUB);
    pSub = zsock_new(ZMQ_SUB);
    EXPECT_EQ(0, zsock_bind(pPub, "%s", Endpoint.c_str()));
    EXPECT_EQ(0, zsock_connect(pSub, "%s", Endpoint.c_str()));
    zsock_set_subscribe(pSub, "");
    // The subscription reaches the publisher on its own time: probe until one
    // gets through, so that nothing the test sends later is dropped.
    zpoller_t* pPoller = zpoller_new(pSub, nullptr);
    bool Through = false;
    // Gives up after 500 waits of 10 ms, about 5 seconds, so a broken connection fails the test
    // instead of hanging it.
    for (int i = 0; i < 500 && !Through; i++) {
        zstr_send(pPub, "probe");
        Through = zpoller_wait(pPoller, 10) == pSub;
    }
    zpoller_destroy(&pPoller);
    EXPECT_TRUE(Through) << Endpoint;
    // More than one probe may have arrived; they are thrown away so that the first Take returns
    // just what the test sent.
    while (zsock_events(pSub) & ZMQ_POLLIN) {
        zmsg_t* pMsg = zmsg_recv(pSub);
        zmsg_destroy(&pMsg);
    }
}

PeerReader::~PeerReader() {
    zsock_destroy(&pSub);
    zsock_destroy(&pPub);
}

std::vector<std::string> PeerReader::Take() {
    std::vector<std::string> Out;
    // An inproc message is in the pipe once sent: nothing to wait for.
    while (zsock_events(pSub) & ZMQ_POLLIN) {
        zmsg_t* pMsg = zmsg_recv(pSub);
        std::string Text;
        for (char* pFrame = zmsg_popstr(pMsg); pFrame != nullptr; pFrame = zmsg_popstr(pMsg)) {
            Text += (Text.empty() ? "" : " ") + std::string(pFrame);
            zstr_free(&pFrame);
        }
        zmsg_destroy(&pMsg);
        Out.push_back(Text);
    }
    return Out;
}

// TearDown runs this even after a test that never called InitDevices, so each call has to cope
// with an object that was never created.
void DeleteRackdObjects() {
    cDevices::DeleteInstance();
    cDolbyDetect::DeleteInstance();
    cFpgaDecoder::DeleteInstance();
    cFpgaDolbyDetect::DeleteInstance();
    cJsonPubVersions::DeleteInstance();
    FanDelete();
    cMixChanSet::DeleteInstance();
    cAmpInterface::DeleteInstance();
    cAsrc::DeleteInstance();
    cAudioClock::DeleteInstance();
    cFpgaMixer::DeleteInstance();
    cFpgaMatrix::DeleteInstance();
    cFpgaOutMix::DeleteInstance();
    cFpgaMisc::DeleteInstance();
    LcClearLedPins();
    cGpioExpA::DeleteInstance();
    cFpgaCore::DeleteInstance();
    DestroyVersionsFp();
    XGpioCleanup();
}

void BoardFixture::SetUp() {
    Sim::Board::Instance().Reset();
    Sim::Board::Instance().LoadDefault();
    Sim::Clock::UseVirtual(true);
    *JsonParseSysStatVariable() = SS_UNKNOWN;
    DecoderCommands = std::make_unique<PeerReader>();
    // The publisher is lent a socket that DecoderCommands owns.
    DolbyCommandPublisherSet(DecoderCommands->Pub());
}

void BoardFixture::TearDown() {
    DeleteRackdObjects();
    // Must come before the reader is destroyed, or the publisher would be left holding a freed
    // socket.
    DolbyCommandPublisherSet(nullptr);
    DolbyDetectPublisherSet(nullptr);
    DecoderCommands.reset();
    CloseI2cBusses();
    Sim::Board::Instance().Reset();
    Sim::Clock::UseVirtual(false);
}

void BoardFixture::BringUpBuses() {
    InitI2cBusses();
    XGpioInit();
    VersionsGetFp();
}

bool BoardFixture::InitDevices() {
    BringUpBuses();
    return cDevices::GetInstance()->Init();
}

void BoardFixture::Tick(int Count) {
    for (int i = 0; i < Count; i++) {
        // Time moves before the update, so Tick(3) makes three updates at 10, 20 and 30 ms from
        // the start.
        Sim::Clock::AdvanceMs(10);
        cDevices::GetInstance()->Update();
    }
}

std::shared_ptr<Sim::FpgaChip> BoardFixture::Fpga() { return Sim::BoardFpga(); }

size_t BoardFixture::FpgaWrites(uint8_t Register) {
    size_t Count = 0;
    for (const Sim::JournalEntry& E : Sim::Board::Instance().GetJournal().For("/dev/spidev2.0"))
        if (E.Kind == Sim::XferKind::SpiSegment && E.Tx.size() >= 2 && E.Tx[0] == Register) Count++;
    return Count;
}

// Counts transfers that succeeded and carried at least one byte after FirstByte. A write of the
// register address alone is left to I2cRegisterReads, so no transfer is counted by both.
size_t BoardFixture::I2cWritesStartingWith(unsigned Bus, uint8_t Address, uint8_t FirstByte) {
    size_t Count = 0;
    for (const Sim::JournalEntry& E :
         Sim::Board::Instance().GetJournal().For("/dev/i2c-" + std::to_string(Bus), Address))
        if (E.Kind == Sim::XferKind::I2cWrite && E.Errno == 0 && E.Tx.size() >= 2 && E.Tx[0] == FirstByte)
            Count++;
    return Count;
}

size_t BoardFixture::I2cRegisterReads(unsigned Bus, uint8_t Address, uint8_t Register) {
    size_t Count = 0;
    for (const Sim::JournalEntry& E :
         Sim::Board::Instance().GetJournal().For("/dev/i2c-" + std::to_string(Bus), Address))
        if (E.Kind == Sim::XferKind::I2cWrite && E.Errno == 0 && E.Tx.size() == 1 && E.Tx[0] == Register)
            Count++;
    return Count;
}

void BoardFixture::SetUnitStatus(int Status) {
    *JsonParseSysStatVariable() = static_cast<teSystemStatus>(Status);
}

void BoardFixture::SetAesPairPresent(int Pair, bool Present) {
    // Pairs and channels count from 0 here: pair 1 covers channels 2 and 3. The signal is read
    // back first so that its other properties survive the change.
    for (int Channel = 2 * Pair; Channel <= 2 * Pair + 1; Channel++) {
        Sim::InputSignal Signal = Fpga()->Input(Sim::FPGA_BANK_AES, Channel);
        Signal.Present = Present;
        Fpga()->SetInput(Sim::FPGA_BANK_AES, Channel, Signal);
    }
}

}  // namespace rackdtest
