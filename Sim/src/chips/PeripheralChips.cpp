// The fan controllers, the I2C bus switches and the SFP modules behind them.
#include "Sim/PeripheralChips.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace Sim {

namespace {

// Register numbers, used as indexes into the chip's 256-byte register file.
constexpr size_t FAN_MODE = 0x00;
constexpr size_t FAN_TACH_LOW = 0x08;
constexpr size_t FAN_TACH_HIGH = 0x09;
constexpr size_t FAN_TEMP_DIE = 0x0A;
constexpr size_t FAN_TEMP_BOARD = 0x0B;
constexpr size_t FAN_DCY_MIN = 0x21;
constexpr size_t FAN_DCY = 0x22;
constexpr size_t FAN_PROFILE_DIE = 0x24;
constexpr size_t FAN_PROFILE_BOARD = 0x25;
constexpr size_t FAN_DEVICE_ID = 0x3D;
constexpr size_t FAN_COMPANY_ID = 0x3E;
constexpr double FAN_PERCENT_PER_STEP = 0.392;
// Duty-cycle rise per degree of the five slope codes, in percent.
constexpr double FAN_SLOPES[8] = {12.55, 6.27, 3.14, 1.57, 0.78, 0.78, 0.78, 0.78};

// The page select is the last byte of the lower half. The other two lie in the paged upper half,
// so 128 is subtracted before they index a page's array.
constexpr size_t SFP_PAGE_SELECT = 0x7F;
constexpr size_t SFP_PAGE_READY = 0x80;
constexpr size_t SFP_PAGE_ID = 0xFF;

// Limits to the signed 8-bit range and returns the two's complement byte: -5 reads as 0xFB, 200 as
// 0x7F.
uint8_t ClampTemp(int C) {
    return static_cast<uint8_t>(static_cast<int8_t>(C < -128 ? -128 : (C > 127 ? 127 : C)));
}

// Fills the field with spaces first, so short or null text leaves padding. Longer text is cut at
// Width, and no terminator is written.
void PutPadded(uint8_t* pField, size_t Width, const char* pText) {
    std::memset(pField, ' ', Width);
    if (pText != nullptr) std::memcpy(pField, pText, std::min(Width, std::strlen(pText)));
}

// The returned string belongs to the JSON object and must not be used after that object is
// released. A missing key or a value that is no string gives pDefault.
const char* Text(const json_t* pObject, const char* pKey, const char* pDefault) {
    const json_t* p = json_object_get(pObject, pKey);
    return json_is_string(p) ? json_string_value(p) : pDefault;
}

void PutAddress(uint8_t* pField, const char* pText) {
    in_addr Address{};
    if (inet_pton(AF_INET, pText, &Address) == 1) std::memcpy(pField, &Address.s_addr, 4);
}

}  // namespace

// ---- fan controller ----
FanChip::FanChip(const json_t* pDescription) : RegisterFileChip(256) {
    Regs[FAN_DEVICE_ID] = 0x21;
    Regs[FAN_COMPANY_ID] = 0x49;
    SetReadOnly(FAN_DEVICE_ID);
    SetReadOnly(FAN_COMPANY_ID);
    SetReadOnly(FAN_TACH_LOW);
    SetReadOnly(FAN_TACH_HIGH);
    SetReadOnly(FAN_TEMP_DIE);
    SetReadOnly(FAN_TEMP_BOARD);
    // Power-on: automatic control from the higher sensor.
    Regs[FAN_MODE] = 0x60;
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

// Temperatures, stall flag and top speed fall back to their defaults when their keys are missing,
// while the state key and device ID keep their earlier values.
bool FanChip::UpdateFromJson(const json_t* pDescription) {
    DieC = static_cast<int>(JsonMember(pDescription, "die_temp_c", 35));
    BoardC = static_cast<int>(JsonMember(pDescription, "board_temp_c", 35));
    const json_t* pStall = json_object_get(pDescription, "stalled");
    Stalled = json_is_true(pStall);
    long Max = JsonMember(pDescription, "max_rpm", 12000);
    // Keeps the top speed above zero, because TachCount divides by a speed derived from it.
    MaxRpm = Max > 0 && Max < 100000 ? static_cast<int>(Max) : 12000;
    const char* pKey = Text(pDescription, "state_key", nullptr);
    if (pKey != nullptr) StateKey = pKey;
    // The default of -2 is outside 0..255, so a missing key leaves the ID register alone.
    long Id = JsonMember(pDescription, "device_id", -2);
    if (Id >= 0 && Id <= 255) Regs[FAN_DEVICE_ID] = static_cast<uint8_t>(Id);
    PublishState();
    return RegisterFileChip::UpdateFromJson(pDescription);
}

void FanChip::SetTemperatures(int NewDieC, int NewBoardC) {
    DieC = NewDieC;
    BoardC = NewBoardC;
    PublishState();
}

// The upper five bits of Profile give the start temperature in steps of 4 degrees, the lower three
// the slope code. Profile 0x41 starts at 32 degrees with 6.27 percent per degree, so 35 degrees
// asks for the minimum plus 18.81 percent. The result can exceed 100; DutyRegister limits it.
double FanChip::ProfileRequest(uint8_t Profile, int TempC) const {
    const int LowC = (Profile >> 3) * 4;
    const double Min = Regs[FAN_DCY_MIN] * FAN_PERCENT_PER_STEP;
    if (TempC <= LowC) return Min;
    return Min + FAN_SLOPES[Profile & 7] * (TempC - LowC);
}

// Modes 0 and 1 return the duty that was written. Mode 2 follows the board sensor alone, and mode
// 3, set at power-on, takes the larger request of the two sensors. A request of 18.81 percent
// rounds to step 48.
uint8_t FanChip::DutyRegister() const {
    const uint8_t Mode = static_cast<uint8_t>((Regs[FAN_MODE] >> 5) & 3);
    if (Mode == 0 || Mode == 1) return Regs[FAN_DCY];
    double Percent = ProfileRequest(Regs[FAN_PROFILE_BOARD], BoardC);
    if (Mode == 3) Percent = std::max(Percent, ProfileRequest(Regs[FAN_PROFILE_DIE], DieC));
    const double Steps = std::round(Percent / FAN_PERCENT_PER_STEP);
    return static_cast<uint8_t>(Steps > 255 ? 255 : (Steps < 0 ? 0 : Steps));
}

// The count is inversely proportional to speed: 12000 rpm at duty 255 gives 500, and duty 128
// gives 996. Duty 0 is caught first, since it would make the divisor zero.
uint16_t FanChip::TachCount() const {
    const uint8_t Duty = DutyRegister();
    if (Stalled || Duty == 0) return 0xFFFF;  // no pulses: the counter runs out
    const double Rpm = MaxRpm * Duty / 255.0;
    const double Count = 6000000.0 / Rpm;
    return static_cast<uint16_t>(Count > 0xFFFF ? 0xFFFF : Count);
}

// These are the registers that feed DutyRegister or hold the mode; writes to others cannot change
// the published state.
void FanChip::RegisterWritten(size_t Register, uint8_t) {
    if (Register == FAN_MODE || Register == FAN_DCY || Register == FAN_PROFILE_DIE ||
        Register == FAN_PROFILE_BOARD || Register == FAN_DCY_MIN)
        PublishState();
}

// Temperatures, duty and tach are worked out at each read, not taken from Regs. In modes 2 and 3
// the duty register therefore reads back the computed duty, not the last one written.
uint8_t FanChip::RegisterRead(size_t Register) {
    switch (Register) {
        case FAN_TEMP_DIE:
            return ClampTemp(DieC);
        case FAN_TEMP_BOARD:
            return ClampTemp(BoardC);
        case FAN_DCY:
            return DutyRegister();
        case FAN_TACH_LOW:
            return static_cast<uint8_t>(TachCount() & 0xFF);
        case FAN_TACH_HIGH:
            return static_cast<uint8_t>(TachCount() >> 8);
        default:
            return Regs[Register];
    }
}

void FanChip::PublishState() {
    const int Duty = DutyRegister();
    const int Mode = (Regs[FAN_MODE] >> 5) & 3;
    // Publishes only when one of the three values differs from the last published set, so small
    // temperature changes that round to the same duty step cause no update.
    if (Duty == LastDuty && Mode == LastMode && Stalled == LastStalled) return;
    LastDuty = Duty;
    LastMode = Mode;
    LastStalled = Stalled;
    json_t* pState = json_object();
    json_object_set_new(pState, "mode", json_integer(Mode));
    json_object_set_new(pState, "duty", json_integer(Duty));
    json_object_set_new(pState, "stalled", json_boolean(Stalled));
    State::Set(StateKey, pState);
    // The set_new calls handed their values over to pState, so dropping this one reference is all
    // the cleanup needed here.
    json_decref(pState);
}

// ---- SFP modules ----
std::shared_ptr<SfpModuleModel> MakeSfpModule(const json_t* pDesc) {
    // A cage described as null holds no module; ConnectedModule skips such null entries.
    if (!json_is_object(pDesc)) return nullptr;
    auto M = std::make_shared<SfpModuleModel>();
    const json_t* pMsa = json_object_get(pDesc, "msa");
    // Only an explicit false clears the flag; a missing key counts as true.
    M->Msa = !json_is_false(pMsa);
    // Identity: vendor name 20..35, part number 40..55, revision 56..59.
    PutPadded(&M->Identity[20], 16, Text(pDesc, "vendor", "GENNUM"));
    PutPadded(&M->Identity[40], 16, Text(pDesc, "part", "GO2917-CM"));
    PutPadded(&M->Identity[56], 4, Text(pDesc, "rev", "A"));
    M->Identity[0] = 0x03;  // an SFP transceiver

    // Diagnostics: temperature in 1/256 degree, supply in 100 uV.
    const json_t* pTemp = json_object_get(pDesc, "temp_c");
    const double TempC = json_is_number(pTemp) ? json_number_value(pTemp) : 30.0;
    // 30 degrees becomes 7680, stored high byte first as 1E 00; -1.5 degrees becomes FE 80.
    const int16_t TempRaw = static_cast<int16_t>(std::lround(TempC * 256.0));
    M->Lower[0x60] = static_cast<uint8_t>(static_cast<uint16_t>(TempRaw) >> 8);
    M->Lower[0x61] = static_cast<uint8_t>(TempRaw & 0xFF);
    const long VccMv = JsonMember(pDesc, "vcc_mv", 3300);
    // One millivolt is ten units, so 3300 gives 33000 (80 E8). Above 6553 mV the product would no
    // longer fit 16 bits, so it saturates.
    const uint16_t VccRaw = static_cast<uint16_t>(VccMv < 0 ? 0 : (VccMv > 6553 ? 65535 : VccMv * 10));
    M->Lower[0x62] = static_cast<uint8_t>(VccRaw >> 8);
    M->Lower[0x63] = static_cast<uint8_t>(VccRaw & 0xFF);
    M->Lower[0x70] = static_cast<uint8_t>(JsonMember(pDesc, "alarm", 0));
    M->Lower[0x74] = static_cast<uint8_t>(JsonMember(pDesc, "warning", 0));

    const char* pReady = Text(pDesc, "page_ready", "old");
    // The value ends up in the page-ready byte of both pages at the end of this function, where
    // port writes cannot change it.
    M->ReadyStatus = std::strcmp(pReady, "new") == 0 ? 2 : (std::strcmp(pReady, "never") == 0 ? 0x01 : 0);
    // When this is false, SfpPortChip drops writes to the page select, so the selected page stays
    // put.
    M->PageSwitches = !json_is_false(json_object_get(pDesc, "page_switch"));

    // Controller page: FPGA function and network settings (offsets in the page
    // are the byte numbers minus 128).
    std::array<uint8_t, 128> Controller{};
    Controller[131 - 128] = static_cast<uint8_t>(JsonMember(pDesc, "function", 4));
    unsigned Mac[6] = {2, 0, 0, 0, 0, 1};
    // Octets that sscanf cannot parse keep the values preset above.
    std::sscanf(Text(pDesc, "mac", "02:00:00:00:00:01"), "%x:%x:%x:%x:%x:%x", &Mac[0], &Mac[1], &Mac[2],
                &Mac[3], &Mac[4], &Mac[5]);
    for (int i = 0; i < 6; i++) Controller[133 - 128 + i] = static_cast<uint8_t>(Mac[i]);
    PutAddress(&Controller[139 - 128], Text(pDesc, "address", "192.168.1.20"));
    PutAddress(&Controller[143 - 128], Text(pDesc, "netmask", "255.255.255.0"));
    PutAddress(&Controller[147 - 128], Text(pDesc, "gateway", "192.168.1.1"));
    // Seventeen bytes, 163 to 179, end just before the DHCP byte at 180.
    PutPadded(&Controller[163 - 128], 17, Text(pDesc, "host_name", "sfp-module"));
    Controller[180 - 128] = static_cast<uint8_t>(JsonMember(pDesc, "dhcp", 0));
    M->Pages[132] = Controller;

    // Program page: the active slot and four personality slots.
    std::array<uint8_t, 128> Program{};
    Program[130 - 128] = static_cast<uint8_t>(JsonMember(pDesc, "active", 0));
    const json_t* pPers = json_object_get(pDesc, "personalities");
    for (size_t Slot = 0; Slot < 4; Slot++) {
        // Slots are 11 bytes apart: they start at bytes 136, 147, 158 and 169, which are page
        // offsets 8, 19, 30 and 41.
        const size_t At = 136 + 11 * Slot - 128;
        const json_t* pId = json_array_get(pPers, Slot);
        // A missing list or a list that is too short yields null here, and the slot gets 255.
        Program[At] = static_cast<uint8_t>(pId != nullptr ? JsonNumber(pId, 255) : 255);
        Program[At + 1] = 1;
        Program[At + 2] = static_cast<uint8_t>(Slot);
        const uint32_t Tag = 0x5A000000u | static_cast<uint32_t>(Slot);
        // Most significant byte first: slot 2 stores 5A 00 00 02.
        for (int b = 0; b < 4; b++) Program[At + 3 + b] = static_cast<uint8_t>(Tag >> (24 - 8 * b));
    }
    M->Pages[250] = Program;
    // Stamps each page with its own number in the last byte, 0x84 for page 132 and 0xFA for 250,
    // so a reader can tell which page is showing. This must follow the insertion of both pages.
    for (auto& P : M->Pages) {
        P.second[SFP_PAGE_ID - 128] = static_cast<uint8_t>(P.first);
        P.second[SFP_PAGE_READY - 128] = M->ReadyStatus;
    }
    return M;
}

// ---- bus switch ----
BusSwitchChip::BusSwitchChip(const json_t* pDescription) {
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

bool BusSwitchChip::UpdateFromJson(const json_t* pDescription) {
    const json_t* pCages = json_object_get(pDescription, "cages");
    std::map<std::string, std::string> NewText;
    const char* pName = nullptr;
    json_t* pModule = nullptr;
    json_object_foreach(const_cast<json_t*>(pCages), pName, pModule) {
        // Sorted keys and compact form make the text independent of key order and spacing, so only
        // a real change of content counts as a new module. The dump is heap memory that must be
        // freed here.
        char* pDump = json_dumps(pModule, JSON_COMPACT | JSON_SORT_KEYS | JSON_ENCODE_ANY);
        NewText[pName] = pDump != nullptr ? pDump : "";
        std::free(pDump);
    }
    // A module that did not change keeps its page state; a changed one is a
    // new module plugged in.
    std::map<std::string, std::shared_ptr<SfpModuleModel>> NewCages;
    for (const auto& C : NewText) {
        auto Old = CageText.find(C.first);
        // An unchanged cage shares the old module object, so its selected page and the bytes
        // written to its lower half survive.
        if (Old != CageText.end() && Old->second == C.second && Cages.count(C.first) != 0)
            NewCages[C.first] = Cages[C.first];
        else
            NewCages[C.first] = MakeSfpModule(json_object_get(pCages, C.first.c_str()));
    }
    // Replaced only after the loop, which still compares against the old maps. Cages no longer
    // described disappear.
    Cages = NewCages;
    CageText = NewText;
    Stuck = static_cast<uint8_t>(JsonMember(pDescription, "stuck_channels", 0) & 0x0F);
    return false;
}

int BusSwitchChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    // The last byte of a write wins, and stuck channels cannot be switched on: 0x05 with stuck
    // mask 0x01 gives 0x04. Several channels may be on together.
    if (NumBytes > 0) ControlByte = static_cast<uint8_t>(pData[NumBytes - 1] & 0x0F & ~Stuck);
    return 0;
}

int BusSwitchChip::OnRead(uint8_t* pData, size_t NumBytes) {
    for (size_t i = 0; i < NumBytes; i++) pData[i] = ControlByte;
    return 0;
}

// Returns null both for an unknown cage and for an empty one.
std::shared_ptr<SfpModuleModel> BusSwitchChip::Module(const std::string& Cage) const {
    auto It = Cages.find(Cage);
    return It == Cages.end() ? nullptr : It->second;
}

// Adds to *pConnected without resetting it, so the caller must start it at zero and can sum over
// several switches. The returned module is the last match, meaningful alone only when the count is
// 1.
std::shared_ptr<SfpModuleModel> BusSwitchChip::ConnectedModule(int* pConnected) const {
    // Cage wiring: SDI 1 on channel 0 (MSA) or 2, MADI on 1, SDI 2 on 0 or 1.
    std::shared_ptr<SfpModuleModel> Found;
    for (int Channel = 0; Channel < 4; Channel++) {
        if ((ControlByte & (1 << Channel)) == 0) continue;
        for (const auto& C : Cages) {
            if (C.second == nullptr) continue;
            // Stays -1 for any other cage name, which matches no channel.
            int Wanted = -1;
            if (C.first == "SDI 1") Wanted = C.second->Msa ? 0 : 2;
            if (C.first == "SDI 2") Wanted = C.second->Msa ? 0 : 1;
            if (C.first == "MADI") Wanted = 1;
            if (Wanted == Channel) {
                ++*pConnected;
                Found = C.second;
            }
        }
    }
    return Found;
}

// ---- module port ----
SfpPortChip::SfpPortChip(bool DiagnosticsSide) : SideB(DiagnosticsSide) {}

void SfpPortChip::Begin() {}

// Both switches sit on the same bus, so one count runs across them, and a module is reached only
// if exactly one is connected in total.
std::shared_ptr<SfpModuleModel> SfpPortChip::Reached() const {
    int Connected = 0;
    std::shared_ptr<SfpModuleModel> Found;
    for (uint8_t Address : {static_cast<uint8_t>(0x77), static_cast<uint8_t>(0x70)}) {
        auto Switch = Board::Instance().I2c<BusSwitchChip>(0, Address);
        if (Switch == nullptr) continue;
        auto M = Switch->ConnectedModule(&Connected);
        if (M != nullptr) Found = M;
    }
    // Two modules on the bus at once would both drive it.
    return Connected == 1 ? Found : nullptr;
}

// The first byte sets the pointer and the rest are stored from there, wrapping from 0xFF to 0. The
// pointer outlives the call, so a one-byte write chooses where the next OnRead starts. Data for
// the identity side or the upper half is dropped, though the pointer still advances.
int SfpPortChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    auto M = Reached();
    if (M == nullptr) return ENXIO;
    if (NumBytes == 0) return 0;
    Pointer = pData[0];
    for (size_t i = 1; i < NumBytes; i++, Pointer = (Pointer + 1) & 0xFF) {
        if (!SideB) continue;
        if (Pointer == SFP_PAGE_SELECT) {
            if (M->PageSwitches) M->Selected = pData[i];
        } else if (Pointer < 128) {
            M->Lower[Pointer] = pData[i];
        }
    }
    return 0;
}

// With page 250 selected, a two-byte diagnostics read from 0xFF returns 0xFA and then lower byte
// 0.
int SfpPortChip::OnRead(uint8_t* pData, size_t NumBytes) {
    auto M = Reached();
    if (M == nullptr) return ENXIO;
    for (size_t i = 0; i < NumBytes; i++, Pointer = (Pointer + 1) & 0xFF) {
        if (!SideB) {
            pData[i] = M->Identity[Pointer];
        } else if (Pointer == SFP_PAGE_SELECT) {
            pData[i] = M->Selected;
        } else if (Pointer < 128) {
            pData[i] = M->Lower[Pointer];
        } else {
            auto Page = M->Pages.find(M->Selected);
            // A page the module lacks reads as zeros, so its last byte does not confirm the
            // selection.
            pData[i] = Page == M->Pages.end() ? 0 : Page->second[Pointer - 128];
        }
    }
    return 0;
}

// The fan and switch factories ignore the description, so those chips start with power-on values
// and no cages until UpdateFromJson is called. For a port, only the exact text "b" selects the
// diagnostics side.
void AddPeripheralChipFactories(std::map<std::string, I2cChipFactory>& I2c) {
    I2c["fan_controller"] = [](const json_t*) -> std::shared_ptr<I2cChip> {
        return std::make_shared<FanChip>();
    };
    I2c["bus_switch"] = [](const json_t*) -> std::shared_ptr<I2cChip> {
        return std::make_shared<BusSwitchChip>();
    };
    I2c["sfp_port"] = [](const json_t* pDesc) -> std::shared_ptr<I2cChip> {
        const char* pSide = Text(pDesc, "side", "a");
        return std::make_shared<SfpPortChip>(std::strcmp(pSide, "b") == 0);
    };
}

}  // namespace Sim
