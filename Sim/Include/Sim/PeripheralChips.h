#pragma once
// Models of the main board's peripheral chips: the two fan controllers, the
// I2C bus switches in front of the SFP cages with the modules behind them.

#include <jansson.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Sim/SimBoard.h"
#include "Sim/SimModels.h"

namespace Sim {

// ---- fan controller ---------------------------------------------------------
// Temperature monitor and PWM fan controller: id registers 0x3D/0x3E, signed
// temperatures in 0x0A (die) and 0x0B (board), mode in 0x00 bits 6..5. In the
// temperature modes the duty cycle (0x22) follows the profiles in 0x24/0x25
// with the minimum of 0x21; in manual mode it is what was written. The
// tachometer count (0x08 low, 0x09 high) is 6,000,000 / rpm with the speed
// proportional to the duty cycle; a stalled or stopped fan reads 0xFFFF.
class FanChip : public RegisterFileChip {
public:
    explicit FanChip(const json_t* pDescription = nullptr);
    bool UpdateFromJson(const json_t* pDescription) override;
    void SetTemperatures(int DieC, int BoardC);
    void SetStalled(bool IsStalled) { Stalled = IsStalled; }
    uint8_t Mode() const { return static_cast<uint8_t>((Regs[0x00] >> 5) & 3); }
    // The duty-cycle register the chip drives now (0..255).
    uint8_t DutyRegister() const;
    uint16_t TachCount() const;

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;
    uint8_t RegisterRead(size_t Register) override;

private:
    double ProfileRequest(uint8_t Profile, int TempC) const;
    void PublishState();
    int DieC = 35;
    int BoardC = 35;
    bool Stalled = false;
    int MaxRpm = 12000;
    std::string StateKey = "fan";
    int LastDuty = -1;
    int LastMode = -1;
    bool LastStalled = false;
};

// ---- SFP modules --------------------------------------------------------------
// One module: identity at 0x50, diagnostics and paged memory at 0x51. Texts
// are space-padded to their field as real modules have them. Writing a page id
// to 0x7F maps that page into 0x80..0xFF (byte 0xFF reads its id, 0x80 its
// ready status); an unknown page reads zeros with the id 0.
struct SfpModuleModel {
    bool Msa = true;
    std::array<uint8_t, 256> Identity{};
    std::array<uint8_t, 128> Lower{};
    std::map<int, std::array<uint8_t, 128>> Pages;
    uint8_t ReadyStatus = 0;  // 0: ready (old method), 2: ready (new method)
    bool PageSwitches = true;
    uint8_t Selected = 0;
};
// Builds a module from its description; null when it is not an object.
std::shared_ptr<SfpModuleModel> MakeSfpModule(const json_t* pDescription);

// PCA954x-style switch: one control byte, bit n connects channel n. Its
// "cages" ({"SDI 1": module, ...}) say which modules sit behind it; a module
// answers on its cage's MSA or non-MSA channel. "stuck_channels" (a bit mask)
// names channels that never connect.
class BusSwitchChip : public I2cChip {
public:
    explicit BusSwitchChip(const json_t* pDescription = nullptr);
    int OnWrite(const uint8_t* pData, size_t NumBytes) override;
    int OnRead(uint8_t* pData, size_t NumBytes) override;
    bool UpdateFromJson(const json_t* pDescription) override;
    uint8_t Control() const { return ControlByte; }
    // The module reached through the connected channels, or null.
    std::shared_ptr<SfpModuleModel> ConnectedModule(int* pConnected) const;
    std::shared_ptr<SfpModuleModel> Module(const std::string& Cage) const;

private:
    uint8_t ControlByte = 0;
    uint8_t Stuck = 0;  // channels that never connect (a broken switch)
    std::map<std::string, std::string> CageText;
    std::map<std::string, std::shared_ptr<SfpModuleModel>> Cages;
};

// The module-side addresses 0x50 ("a") and 0x51 ("b") on the switched bus:
// they answer only while exactly one switch channel with a module is
// connected.
class SfpPortChip : public I2cChip {
public:
    explicit SfpPortChip(bool DiagnosticsSide);
    void Begin() override;
    int OnWrite(const uint8_t* pData, size_t NumBytes) override;
    int OnRead(uint8_t* pData, size_t NumBytes) override;

private:
    std::shared_ptr<SfpModuleModel> Reached() const;
    bool SideB;
    size_t Pointer = 0;
};

void AddPeripheralChipFactories(std::map<std::string, I2cChipFactory>& I2c);

}  // namespace Sim
