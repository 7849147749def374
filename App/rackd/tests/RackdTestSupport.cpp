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
#include "VersionsFp.h"

namespace rackdtest {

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
}

void BoardFixture::TearDown() {
    DeleteRackdObjects();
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
    for (int Channel = 2 * Pair; Channel <= 2 * Pair + 1; Channel++) {
        Sim::InputSignal Signal = Fpga()->Input(Sim::FPGA_BANK_AES, Channel);
        Signal.Present = Present;
        Fpga()->SetInput(Sim::FPGA_BANK_AES, Channel, Signal);
    }
}

}  // namespace rackdtest
