#pragma once
// One SFP cage: finds the module, reads and approves its identity, reads
// its vitals and, for a software-defined module, its paged registers, and
// hands every change of its record to the versions message.

#include <cstdint>

#include "Debouncer.h"
#include "I2cBusSwitch.h"
#include "SfpInfo.h"
#include "SfpRecords.h"
#include "SfpVitals.h"
#include "Timer.h"

struct SfpCage_s {
    char Name[SFP_NAME_SIZE];
    uint8_t ApprovedListSize;
    const SfpApprHw_s* pApprovedList;
    uint8_t I2CBusNumberMsa;
    uint8_t I2cBusNumberNonMsa;
    cI2cBusSwitch* pI2cBusSwitch;
};

enum SfpState_e : uint8_t {
    SFP_WAITING_FOR_MSA_STATUS_SETTLE = 0,
    SFP_DETERMINE_IF_PRESENT = 1,
    SFP_SET_NOT_PRESENT = 2,
    SFP_GET_HARDWARE = 3,
    SFP_GET_VITALS = 4,
    SFP_SWITCH_PAGE_CONTROLLER = 5,
    SFP_WAIT_CONTROLLER_PAGE_SWITCH = 6,
    SFP_PARSE_CONTROLLER_PAGE = 7,
    SFP_SWITCH_PAGE_PROGRAM = 8,
    SFP_WAIT_PROGRAM_PAGE_SWITCH = 9,
    SFP_PARSE_PROGRAM_PAGE = 10,
    SFP_PUBLISH = 11,
    SFP_POST_PUBLISH_WAIT = 12,
    SFP_POLL = 13,
    SFP_FINISH = 14,
    SFP_NUM_STATES = 15,
};

enum SfpPageState_e : uint8_t {
    SFP_PC_CHANGE_PAGE = 0,
    SFP_PC_WAIT_FOR_PAGE_SWITCH = 1,
    SFP_PC_WAIT_FOR_PAGE_VALID = 2,
    SFP_PC_WAIT_A_BIT_LONGER = 3,
    SFP_PC_READ_PAGE = 4,
    SFP_PC_SUCCESS = 5,
    SFP_PC_ERROR = 6,
    SFP_PC_NUM_STATES = 7,
};

enum SfpPageIds_e : uint8_t {
    SFP_PID_NONE = 0,
    SFP_PID_CONTROLLER = 132,
    SFP_PID_HARDWARE = 137,
    SFP_PID_ETHERNET_1 = 139,
    SFP_PID_PROTOCOLS = 140,
    SFP_PID_FLOW_0 = 144,
    SFP_PID_FLOW_1 = 145,
    SFP_PID_PROGRAM = 250,
    SFP_PID_INVALID = 255,
};

enum SfpPageReadyValidStatus_e : uint8_t {
    SFP_PAGE_READY_STATUS = 0,
    SFP_PAGE_READY_NEW_STATUS = 2,
};

// Called with every changed record (the versions message by default).
typedef void (*SfpPublishFn)(const SfpInfo_s* pInfo);

class cSfp {
public:
    explicit cSfp(const SfpCage_s* pCage);
    ~cSfp();

    void Update();
    void AddMsaSample(bool IsMsaModule);
    static void SetPublisher(SfpPublishFn Fn);
    // Starts a poll of all cages: the long module reads get the bus again.
    static void NewPoll();

    SfpCage_s Cage;
    cSfpVitals Vitals;
    SfpState_e State;
    SfpPageState_e PageState;
    SfpPageReadyValidStatus_e ValidPageReadyStatus;
    SfpPageState_e LastPageState;
    cDebouncer MsaStatus;
    bool IsMsa;
    SfpInfo_s SfpInfo;
    SfpInfo_s LastPubSfpInfo;
    SfpPageIds_e DesiredPage;
    SfpPageIds_e CurrentPage;
    cTimer SoftwareWaitTimer;
    cTimer PageWaitTimer;
    uint8_t PageData[SFP_PAGE_SIZE];

    static int InstanceCount;
    static cI2cDevice* pI2cSfpDevA;
    static cI2cDevice* pI2cSfpDevB;

private:
    void UpdateMetaStates();
    void Restart();
    bool Select();
    bool ModuleAnswers();
    void GetHardwareVendorInfo();
    bool ReadHalfPage(uint8_t* pHalf);
    void UpdatePageSwitch();
    void CheckForChange();
    // DiagnosticsOk of the approved hardware row, kept while the module boots.
    bool ApprovedDiagnosticsOk;

    bool PageSelectFailing;
    static SfpPublishFn pPublish;
    // The cage whose long module read (identity, half page, page) went out
    // in this poll; null when none did.
    static const cSfp* pLongReader;
    // Claims this poll for one long read; false when another cage had it, so
    // the step waits for the next poll.
    bool ClaimLongRead();
};
