/*
 * Runs one SFP cage as a state machine that takes at most one step per Update, so long waits never
 * block the caller. Debounced MSA samples choose the bus channel, then the module is looked for,
 * identified, approved and read, and its record is published if it changed. A module with
 * diagnostics or paged registers then loops from the vitals onward. Cages share two I2C device
 * objects and one claim on long reads, so NewPoll belongs before each round of Update calls.
 * AddMsaSample has to feed the debouncer, or the cage stays in its first state.
 */
#include "Sfp.h"

#include <cstdio>
#include <cstring>

#include "Utilities.h"

int cSfp::InstanceCount = 0;
cI2cDevice* cSfp::pI2cSfpDevA = nullptr;
cI2cDevice* cSfp::pI2cSfpDevB = nullptr;
SfpPublishFn cSfp::pPublish = nullptr;
const cSfp* cSfp::pLongReader = nullptr;

// A mix of ones and zeros, so the sample history starts as neither a steady true nor a steady
// false.
static constexpr uint16_t MSA_UNSETTLED = 0xAA55;
static constexpr uint32_t CONTROLLER_PAGE_WAIT_MS = 30000;
static constexpr uint32_t PROGRAM_PAGE_WAIT_MS = 10000;
static constexpr uint32_t PAGE_STEP_WAIT_MS = 10000;
static constexpr uint32_t POST_PUBLISH_WAIT_MS = 5000;

// Module registers: identity texts at 0x50, paged memory at 0x51.
static constexpr uint8_t SFP_VENDOR_NAME_REG = 0x14;
static constexpr uint8_t SFP_VENDOR_PN_REG = 0x28;
static constexpr uint8_t SFP_VENDOR_REV_REG = 0x38;
static constexpr uint8_t SFP_PAGE_SELECT_REG = 0x7F;
static constexpr uint8_t SFP_PAGE_ID_REG = 0xFF;
static constexpr uint8_t SFP_PAGE_READY_REG = 0x80;
static constexpr uint8_t SFP_PAGE_READY_MASK = 0x63;

void cSfp::SetPublisher(SfpPublishFn Fn) { pPublish = Fn; }

void cSfp::NewPoll() { pLongReader = nullptr; }

// The cages share one bus and start together, so their reads would fall into
// the same 10 ms poll and keep coinciding every period. One long read a poll
// keeps each poll's bus time short; a waiting cage reads in the next one.
bool cSfp::ClaimLongRead() {
    // The cage that holds the claim may ask again and still gets true.
    if (pLongReader != nullptr && pLongReader != this) return false;
    pLongReader = this;
    return true;
}

// The cage description is copied, so the caller's struct may go away. The approved list and the
// bus switch it points to are not copied and have to outlive this object.
cSfp::cSfp(const SfpCage_s* pCage)
    : Cage(*pCage),
      Vitals(pCage->Name),
      State(SFP_WAITING_FOR_MSA_STATUS_SETTLE),
      PageState(SFP_PC_SUCCESS),
      ValidPageReadyStatus(SFP_PAGE_READY_STATUS),
      LastPageState(SFP_PC_SUCCESS),
      IsMsa(true),
      DesiredPage(SFP_PID_CONTROLLER),
      CurrentPage(SFP_PID_CONTROLLER),
      PageData{},
      ApprovedDiagnosticsOk(false),
      PageSelectFailing(false) {
    // The modules answer at the same two addresses, and the connected switch channel decides which
    // one is meant. One pair of device objects therefore serves all cages: the first cage creates
    // it and the last one deletes it.
    if (InstanceCount++ == 0) {
        pI2cSfpDevA = new cI2cDevice(0x50, I2C_BUS_0, "SFP DISCOVERY A");
        pI2cSfpDevB = new cI2cDevice(0x51, I2C_BUS_0, "SFP DISCOVERY B");
    }
    MsaStatus.LastReadings = MSA_UNSETTLED;
    ClearSfpInfo(&SfpInfo, Cage.Name);
    LastPubSfpInfo = SfpInfo_s{};
}

cSfp::~cSfp() {
    // A claim left behind would point to a deleted cage and refuse the others until the next
    // NewPoll.
    if (pLongReader == this) pLongReader = nullptr;
    if (--InstanceCount == 0) {
        delete pI2cSfpDevA;
        delete pI2cSfpDevB;
        pI2cSfpDevA = nullptr;
        pI2cSfpDevB = nullptr;
    }
}

void cSfp::AddMsaSample(bool IsMsaModule) { MsaStatus.AddSample(IsMsaModule); }

// True on failure. Callers disconnect the switches after their access, also when this failed, so
// that no module stays on the bus between accesses.
bool cSfp::Select() {
    return I2cSwitchSelect(Cage.pI2cBusSwitch, IsMsa ? Cage.I2CBusNumberMsa : Cage.I2cBusNumberNonMsa);
}

bool cSfp::ModuleAnswers() {
    const bool Failed = Select();
    // A failed select counts as no module. For a cage with a module present, UpdateMetaStates then
    // sees a change and starts over.
    const bool Answers = !Failed && pI2cSfpDevA->DeviceExists();
    I2cSwitchesDisconnect();
    return Answers;
}

void cSfp::Restart() {
    State = SFP_WAITING_FOR_MSA_STATUS_SETTLE;
    // The old samples are dropped together with the status, so the MSA decision is made again from
    // new samples before the module is looked for.
    MsaStatus.LastReadings = MSA_UNSETTLED;
    MsaStatus.Status = DR_UNSTABLE;
}

void cSfp::UpdateMetaStates() {
    // Unstable samples at any later step throw the record away and send the cage back to the
    // start.
    if (MsaStatus.Status == DR_UNSTABLE) {
        if (State != SFP_WAITING_FOR_MSA_STATUS_SETTLE) {
            State = SFP_WAITING_FOR_MSA_STATUS_SETTLE;
            ClearSfpInfo(&SfpInfo, Cage.Name);
        }
        return;
    }
    // A module plugged in or pulled out starts the cage over.
    if (State > SFP_DETERMINE_IF_PRESENT && ModuleAnswers() != SfpInfo.Present) Restart();
}

void cSfp::GetHardwareVendorInfo() {
    // Zero-filled and longer than the reads, so 16 bytes of text are followed by a zero. The
    // lengths 17 and 5 below count that zero.
    char Name[32] = {}, Pn[32] = {}, Rev[32] = {};
    bool Failed = Select();
    if (!Failed)
        Failed |= pI2cSfpDevA->ReadRegs(SFP_VENDOR_NAME_REG, reinterpret_cast<uint8_t*>(Name), 16, true);
    if (!Failed) Failed |= pI2cSfpDevA->ReadRegs(SFP_VENDOR_PN_REG, reinterpret_cast<uint8_t*>(Pn), 16, true);
    if (!Failed)
        Failed |= pI2cSfpDevA->ReadRegs(SFP_VENDOR_REV_REG, reinterpret_cast<uint8_t*>(Rev), 4, true);
    I2cSwitchesDisconnect();
    if (Failed) {
        printf("SFP_ERROR : Unable to obtain SFP vendor information.\n");
        return;
    }
    // Modules pad their texts with spaces; the trim takes them off.
    snprintf(SfpInfo.Hw.VendorName, sizeof(SfpInfo.Hw.VendorName), "%s", DataToString(Name, 17));
    snprintf(SfpInfo.Hw.Vpn, sizeof(SfpInfo.Hw.Vpn), "%s", DataToString(Pn, 17));
    snprintf(SfpInfo.Hw.Rev, sizeof(SfpInfo.Hw.Rev), "%s", DataToString(Rev, 5));
}

bool cSfp::ReadHalfPage(uint8_t* pHalf) {
    bool Failed = Select();
    if (!Failed) Failed = pI2cSfpDevB->ReadRegs(0x00, pHalf, SFP_HALF_PAGE_SIZE, true);
    I2cSwitchesDisconnect();
    if (Failed) printf("SFP_ERROR : Error reading half page.\n");
    return Failed;
}

// Walks one page change: write the select, wait for the page id, wait for the ready bits, let the
// page rest, then read it. The caller sets DesiredPage, PageState and PageWaitTimer first, and
// calls this on each Update until it reaches SFP_PC_SUCCESS or SFP_PC_ERROR.
void cSfp::UpdatePageSwitch() {
    switch (PageState) {
        case SFP_PC_CHANGE_PAGE: {
            const RwRegister_s Reg = {SFP_PAGE_SELECT_REG, DesiredPage, 0xFF};
            bool Failed = Select();
            if (!Failed) Failed = pI2cSfpDevB->WriteReadCompare(&Reg, false);
            I2cSwitchesDisconnect();
            if (!Failed) {
                if (PageSelectFailing)
                    printf("SFP_ERROR : Page select 0x%02x for %s written.\n", DesiredPage, Cage.Name);
                PageSelectFailing = false;
                // The old page no longer counts once the select is written; the next step takes
                // the page id from the module itself.
                CurrentPage = SFP_PID_INVALID;
                PageState = SFP_PC_WAIT_FOR_PAGE_SWITCH;
                break;
            }
            // Retried every tick until the timer runs out: told once.
            if (!PageSelectFailing)
                printf("SFP_ERROR : Could not write SFP page select 0x%02x for %s\n", DesiredPage, Cage.Name);
            PageSelectFailing = true;
            if (PageWaitTimer.HasTimedOut()) {
                printf("SFP_ERROR : Page set timeout.\n");
                PageSelectFailing = false;
                PageState = SFP_PC_ERROR;
            }
            break;
        }
        case SFP_PC_WAIT_FOR_PAGE_SWITCH: {
            uint8_t Id = SFP_PID_INVALID;
            bool Failed = Select();
            if (!Failed) Failed = pI2cSfpDevB->ReadRegs(SFP_PAGE_ID_REG, &Id, 1, false);
            I2cSwitchesDisconnect();
            CurrentPage = Failed ? SFP_PID_INVALID : static_cast<SfpPageIds_e>(Id);
            if (CurrentPage == DesiredPage) {
                // The caller's time limit covers the select and the id wait together. From here
                // each step gets its own 10 seconds.
                PageWaitTimer.Restart(PAGE_STEP_WAIT_MS);
                PageState = SFP_PC_WAIT_FOR_PAGE_VALID;
            } else if (PageWaitTimer.HasTimedOut()) {
                printf("SFP_ERROR : Page switch timeout.\n");
                PageState = SFP_PC_ERROR;
            }
            break;
        }
        case SFP_PC_WAIT_FOR_PAGE_VALID: {
            uint8_t Ready = 0xFF;
            bool Failed = Select();
            if (!Failed) Failed = pI2cSfpDevB->ReadRegs(SFP_PAGE_READY_REG, &Ready, 1, false);
            I2cSwitchesDisconnect();
            // Bits outside the mask are ignored: a value of 0x9C gives 0 and matches the first
            // ready status, while 0x02 matches the new one.
            if (!Failed && (Ready & SFP_PAGE_READY_MASK) == ValidPageReadyStatus) {
                PageWaitTimer.Restart(PAGE_STEP_WAIT_MS);
                PageState = SFP_PC_WAIT_A_BIT_LONGER;
            } else if (PageWaitTimer.HasTimedOut()) {
                printf("SFP_ERROR : Page load timeout old method. Trying new method\n");
                PageWaitTimer.Restart(PAGE_STEP_WAIT_MS);
                // The first timeout switches to the other ready value and waits another round. If
                // that runs out as well, the first value is restored for the next page and this
                // one ends in error. A page that became ready with the new value leaves it in
                // place for later pages.
                if (ValidPageReadyStatus == SFP_PAGE_READY_STATUS) {
                    ValidPageReadyStatus = SFP_PAGE_READY_NEW_STATUS;
                } else {
                    ValidPageReadyStatus = SFP_PAGE_READY_STATUS;
                    PageState = SFP_PC_ERROR;
                }
            }
            break;
        }
        case SFP_PC_WAIT_A_BIT_LONGER:
            // Here the timer is a plain delay: the page is read only after the full 10 seconds
            // have passed since it reported ready.
            if (PageWaitTimer.HasTimedOut()) PageState = SFP_PC_READ_PAGE;
            break;
        case SFP_PC_READ_PAGE: {
            // Without the claim the state stays as it is, so the read is tried again on a later
            // Update.
            if (!ClaimLongRead()) break;
            bool Failed = Select();
            if (!Failed) Failed = pI2cSfpDevB->ReadRegs(0x00, PageData, SFP_PAGE_SIZE, true);
            I2cSwitchesDisconnect();
            if (Failed) printf("SFP_ERROR : Error reading page %02x.\n", CurrentPage);
            PageState = Failed ? SFP_PC_ERROR : SFP_PC_SUCCESS;
            break;
        }
        case SFP_PC_SUCCESS:
        case SFP_PC_ERROR:
            break;
        default:
            printf("SFP_ERROR : Unknown state in Sfp Update Page Switch: %d\n", PageState);
            PageState = SFP_PC_ERROR;
            break;
    }
    LastPageState = PageState;
}

void cSfp::CheckForChange() {
    // The current temperature and voltage alone do not make a new message.
    LastPubSfpInfo.Vitals.TempC.Cur = SfpInfo.Vitals.TempC.Cur;
    LastPubSfpInfo.Vitals.VoltmV.Cur = SfpInfo.Vitals.VoltmV.Cur;
    LastPubSfpInfo.Vitals.WarnFlags = SfpInfo.Vitals.WarnFlags;
    LastPubSfpInfo.Vitals.AlarmFlags = SfpInfo.Vitals.AlarmFlags;
    if (!SfpInfoDiffers(&SfpInfo, &LastPubSfpInfo)) return;
    // The whole record is kept, even with no publisher set, so a publisher set later hears only of
    // changes made after this point.
    LastPubSfpInfo = SfpInfo;
    if (pPublish != nullptr) pPublish(&SfpInfo);
}

void cSfp::Update() {
    // A cage polled again has left the poll of its own read behind.
    if (pLongReader == this) pLongReader = nullptr;
    UpdateMetaStates();
    switch (State) {
        case SFP_WAITING_FOR_MSA_STATUS_SETTLE:
            // Stops a page change that was under way when the cage was restarted.
            PageState = SFP_PC_SUCCESS;
            if (MsaStatus.Status != DR_UNSTABLE) {
                IsMsa = MsaStatus.Status == DR_TRUE;
                State = SFP_DETERMINE_IF_PRESENT;
            }
            break;
        case SFP_DETERMINE_IF_PRESENT:
            SfpInfo.Present = ModuleAnswers();
            State = SfpInfo.Present ? SFP_GET_HARDWARE : SFP_SET_NOT_PRESENT;
            break;
        case SFP_SET_NOT_PRESENT:
            ClearSfpInfo(&SfpInfo, Cage.Name);
            SetNotPresent(&SfpInfo);
            State = SFP_PUBLISH;
            break;
        case SFP_GET_HARDWARE:
            if (!ClaimLongRead()) break;
            GetHardwareVendorInfo();
            SfpApproveHw(&SfpInfo, Cage.pApprovedList, Cage.ApprovedListSize);
            // Taken right after the approval and handed to ParseControllerPage later, since
            // DiagnosticsOk in the record is a separate copy.
            ApprovedDiagnosticsOk = SfpInfo.Hw.DiagnosticsOk;
            State = SfpInfo.Hw.DiagnosticsOk ? SFP_GET_VITALS : SFP_PUBLISH;
            break;
        case SFP_GET_VITALS: {
            if (!ClaimLongRead()) break;
            uint8_t Half[SFP_HALF_PAGE_SIZE] = {};
            // A failed read leaves the earlier vitals in the record, and the cage still moves on.
            if (!ReadHalfPage(Half)) ParseVitals(&SfpInfo, &Vitals, Half);
            State = SfpInfo.Hw.SwDefined ? SFP_SWITCH_PAGE_CONTROLLER : SFP_PUBLISH;
            break;
        }
        case SFP_SWITCH_PAGE_CONTROLLER:
            PageWaitTimer.Restart(CONTROLLER_PAGE_WAIT_MS);
            DesiredPage = SFP_PID_CONTROLLER;
            PageState = SFP_PC_CHANGE_PAGE;
            State = SFP_WAIT_CONTROLLER_PAGE_SWITCH;
            break;
        case SFP_WAIT_CONTROLLER_PAGE_SWITCH:
            UpdatePageSwitch();
            if (PageState == SFP_PC_SUCCESS) State = SFP_PARSE_CONTROLLER_PAGE;
            // A controller page that failed does not end the round: the program page is tried
            // next, and if that fails too the record is still published with what was read.
            if (PageState == SFP_PC_ERROR) State = SFP_SWITCH_PAGE_PROGRAM;
            break;
        case SFP_PARSE_CONTROLLER_PAGE:
            ParseControllerPage(&SfpInfo, PageData, ApprovedDiagnosticsOk);
            State = SFP_SWITCH_PAGE_PROGRAM;
            break;
        case SFP_SWITCH_PAGE_PROGRAM:
            PageWaitTimer.Restart(PROGRAM_PAGE_WAIT_MS);
            DesiredPage = SFP_PID_PROGRAM;
            PageState = SFP_PC_CHANGE_PAGE;
            State = SFP_WAIT_PROGRAM_PAGE_SWITCH;
            break;
        case SFP_WAIT_PROGRAM_PAGE_SWITCH:
            UpdatePageSwitch();
            if (PageState == SFP_PC_SUCCESS) State = SFP_PARSE_PROGRAM_PAGE;
            if (PageState == SFP_PC_ERROR) State = SFP_PUBLISH;
            break;
        case SFP_PARSE_PROGRAM_PAGE:
            ParseProgramPage(&SfpInfo, PageData);
            State = SFP_PUBLISH;
            break;
        case SFP_PUBLISH:
            CheckForChange();
            // A present module is polled again after 5 seconds. An empty cage goes to rest once
            // its absence has been handled.
            if (SfpInfo.Present) {
                SoftwareWaitTimer.Restart(POST_PUBLISH_WAIT_MS);
                State = SFP_POST_PUBLISH_WAIT;
            } else {
                State = SFP_FINISH;
            }
            break;
        case SFP_POST_PUBLISH_WAIT:
            if (SoftwareWaitTimer.HasTimedOut()) State = SFP_POLL;
            break;
        case SFP_POLL:
            // A module with neither diagnostics nor paged registers has nothing that changes, so
            // it rests in SFP_FINISH until it is pulled out or its MSA samples become unstable.
            State = (SfpInfo.Hw.DiagnosticsOk || SfpInfo.Hw.SwDefined) ? SFP_GET_VITALS : SFP_FINISH;
            break;
        case SFP_FINISH:
            break;
        default:
            printf("SFP_ERROR : Unknown state in SfpUpdate: %d.\n", State);
            State = SFP_WAITING_FOR_MSA_STATUS_SETTLE;
            break;
    }
}
