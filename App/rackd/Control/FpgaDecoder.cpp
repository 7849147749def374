/*
 * Drives the Dolby decoder through a state machine that Update advances by at most one regular
 * step per call. SetDolbyInput stores a desired source, WriteDolbySelects later makes it current
 * on the FPGA, and SetDecoderState records what the decoder reports; Update only looks at the
 * results. The decoder is enabled once its source and the clock are usable, gets clocks when it
 * asks for them, and is then watched for as long as it decodes. The absence pin and the command
 * socket must be set before Update runs, because the presence check and the publishing functions
 * assert on them.
 */
#include "FpgaDecoder.h"

#include <Platform/UnitAssert.h>
#include <czmq.h>

#include <cstdio>
#include <string>

#include "AesClient.h"
#include "AudioClock.h"
#include "Contracts/Wire.h"
#include "DolbyDetectSink.h"
#include "ExitHandlers.h"
#include "FpgaDolbyDetect.h"
#include "FpgaMatrix.h"
#include "FpgaSdiParsed.h"
#include "GpioProc.h"
#include "MeterStates.h"
#include "RackdTypes.h"
#include "ZmqPublisher.h"

// The clock enable shares its register with the source selection. The last number limits a write
// to its own bits, so switching the clocks leaves the selected source alone.
static const RwRegister_s FpgaEnableDolbyClocks = {FpgaRegs::DolbySource, 0x80, 0x80};
static const RwRegister_s FpgaDisableDolbyClocks = {FpgaRegs::DolbySource, 0x00, 0x80};
static const RwRegister_s FpgaSelectDolbySdiSource = {FpgaRegs::DolbySource, 0x40, 0x67};
static const RwRegister_s FpgaSelectDolbyAesSource = {FpgaRegs::DolbySource, 0x00, 0x58};
static const RwRegister_s FpgaBsMuteDolbySource = {FpgaRegs::BsControl, 0x10, 0x10};
static const RwRegister_s FpgaBsUnMuteDolbySource = {FpgaRegs::BsControl, 0x00, 0x10};
static const RwRegister_s FpgaDolbyVsyncControl = {FpgaRegs::BsControl, FBSC_VSYNC_NONE, 0x03};

static constexpr uint32_t PIN_WAIT_MS = 1000;
static constexpr uint32_t CLOCK_REQUEST_WAIT_MS = 30000;
static constexpr uint32_t DECODE_WAIT_MS = 10000;
static constexpr uint32_t UNMUTE_WAIT_MS = 30;
// The first verdict on the data comes 40 s after decoding starts, later ones every 10 s, and the
// next one 60 s after a report of no valid data.
static constexpr uint32_t FIRST_DATA_CHECK_MS = 40000;
static constexpr uint32_t DATA_CHECK_MS = 10000;
static constexpr uint32_t NO_DATA_RECHECK_MS = 60000;

cFpgaDecoder* cFpgaDecoder::pInstance = nullptr;
cFpgaSdiParsed* cFpgaDecoder::pSdiParsed = nullptr;
cFpgaDolbyDetect* cFpgaDecoder::pDetect = nullptr;
cAudioClock* cFpgaDecoder::pAudioClock = nullptr;
cMeterStates* cFpgaDecoder::pMeterStates = nullptr;

static zsock_t* pDolbyCommandPub = nullptr;

cFpgaDecoder* cFpgaDecoder::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaDecoder();
        pSdiParsed = cFpgaSdiParsed::GetInstance();
        pDetect = cFpgaDolbyDetect::GetInstance();
        pAudioClock = cAudioClock::GetInstance();
        pMeterStates = cMeterStates::GetInstance();
        UNIT_ASSERT(__null != pMeterStates);
        RegisterExitHandler(&cFpgaDecoder::DeleteInstance);
    }
    return pInstance;
}

void cFpgaDecoder::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaDecoder::cFpgaDecoder()
    : State(FDS_INIT),
      DecoderPresent(false),
      DecoderRequestedClocks(false),
      DecoderReportedDecoding(false),
      pPinDecoderAbsent(nullptr),
      pPinDolbyAudioInvalid(nullptr),
      DolbyInputType(DIT_NONE),
      DesiredDolbyInputType(DIT_NONE),
      DolbyInputPair(0),
      DesiredDolbyInputPair(0),
      DecoderSourceWritten(false),
      mbIsDolbyValidData(false),
      DecoderEnabledSent(false) {}

// The absence pin is handed in from outside and stays with its owner.
cFpgaDecoder::~cFpgaDecoder() { delete pPinDolbyAudioInvalid; }

bool cFpgaDecoder::GetDolbyDecoderIsPresent() {
    UNIT_ASSERT(__null != pPinDecoderAbsent);
    return pPinDecoderAbsent->GetPin() == PIN_LOW;
}

// Each report replaces both flags, and null counts as empty text. While decoding, a text other
// than "Decoding" therefore ends in FDS_DECODER_ERROR on the next Update, unless the source has
// been lost as well.
void cFpgaDecoder::SetDecoderState(const char* pState) {
    const std::string Text = pState != nullptr ? pState : "";
    DecoderReportedDecoding = Text == "Decoding";
    DecoderRequestedClocks = Text == "SendClocks";
}

// Judges the source now written, not the desired one. The AES pair is checked against the number
// of receivers before it is used.
bool cFpgaDecoder::SourceIsValid() {
    switch (DolbyInputType) {
        case DIT_INTERNAL:
            return true;
        case DIT_AES:
            return DolbyInputPair < NUM_AES_RECEIVERS && AesReceiverIsLocked(DolbyInputPair);
        case DIT_SDI_A:
        case DIT_SDI_B:
            return pSdiParsed->SdiInputIsLocked(GetSitFromDit(DolbyInputType));
        case DIT_NONE:
            return false;
        default:
            printf("DOLBY_ERROR : Unknown Dolby input type: %d\n", DolbyInputType);
            return false;
    }
}

bool cFpgaDecoder::SourceIsUsable() {
    // The comparison relies on the order of the clocking states: those from CRS_PLL_IS_LOCKED
    // upwards count as having a usable clock.
    return SourceIsValid() && pAudioClock->ClockingRoutingState >= CRS_PLL_IS_LOCKED;
}

// The decoder is told first, then the bit stream is muted, and only then do the clocks stop. Both
// writes are tried even if the first one fails.
void cFpgaDecoder::DisableClocks() {
    PublishDecoderInputValid(false);
    bool Failed = pCore->WriteVerifyReg(&FpgaBsMuteDolbySource, FPGA_READ_FLAG);
    Failed |= pCore->WriteVerifyReg(&FpgaDisableDolbyClocks, FPGA_READ_FLAG);
    if (Failed) printf("FPGA_ERROR: Write disable Dolby clocks failed.\n");
}

// The reverse order of DisableClocks: the clocks run before the bit stream is unmuted. Without a
// source nothing is switched on.
void cFpgaDecoder::EnableClocks() {
    if (DolbyInputType == DIT_NONE) return;
    bool Failed = pCore->WriteVerifyReg(&FpgaEnableDolbyClocks, FPGA_READ_FLAG);
    Failed |= pCore->WriteVerifyReg(&FpgaBsUnMuteDolbySource, FPGA_READ_FLAG);
    if (Failed) printf("FPGA_ERROR: Write enable Dolby clocks failed.\n");
}

void cFpgaDecoder::Init() {
    DolbyInputType = DesiredDolbyInputType = DIT_NONE;
    DolbyInputPair = DesiredDolbyInputPair = 0;
    DecoderPresent = DecoderRequestedClocks = DecoderReportedDecoding = false;
    DecoderSourceWritten = mbIsDolbyValidData = false;
    DecoderEnabledSent = false;
    PublishDecoderEnable(false);
    // Created once and kept, since the state machine can come through FDS_INIT again.
    if (pPinDolbyAudioInvalid == nullptr)
        pPinDolbyAudioInvalid = new cGpioProc(GM_1, PG_PIN_1, "DolbyAudioInvld", GPIO_TYPE_OUTPUT);
    pPinDolbyAudioInvalid->SetPin(PIN_LOW);
    DisableClocks();
    pCore->WriteVerifyReg(&FpgaDolbyVsyncControl, FPGA_READ_FLAG);
}

bool cFpgaDecoder::WriteDolbySelects() {
    // The desired source becomes the current one even if the write below fails; in that case
    // DecoderSourceWritten is left as it was. Internal and none need no register write and count
    // as written.
    DolbyInputType = DesiredDolbyInputType;
    DolbyInputPair = DesiredDolbyInputPair;
    bool Failed = false;
    if (DolbyInputType == DIT_AES) {
        RwRegister_s Reg = FpgaSelectDolbyAesSource;
        // The pair goes into the bits from bit 3 up: pair 2 gives 0x10.
        Reg.Value = static_cast<uint8_t>(DolbyInputPair * 8);
        Failed = pCore->WriteVerifyReg(&Reg, FPGA_READ_FLAG);
    } else if (DolbyInputType == DIT_SDI_A || DolbyInputType == DIT_SDI_B) {
        RwRegister_s Reg = FpgaSelectDolbySdiSource;
        // Pair 5 gives 0x45 on SDI A and 0x65 on SDI B.
        Reg.Value =
            static_cast<uint8_t>((DolbyInputPair & 0x07) | (DolbyInputType == DIT_SDI_A ? 0x40 : 0x60));
        Failed = pCore->WriteVerifyReg(&Reg, FPGA_READ_FLAG);
    }
    // FDS_SWITCHING waits for this flag, and cDevices::SetDolbyInput uses it to ignore a repeated
    // request.
    if (!Failed) DecoderSourceWritten = true;
    // The bit stream must reach the decoder, not the pair's auto-mute.
    pDetect->SetBitstreamAutoMuteEnable(DolbyInputType, static_cast<uint8_t>(DolbyInputPair * 2), false);
    if (Failed) printf("FPGA_ERROR: Write Dolby Select failed.\n");
    return Failed;
}

// Only stores the request; the FPGA keeps the old source until WriteDolbySelects. A running
// decoder is sent to FDS_SWITCHING to wait for that write, while other states stay as they are.
// False means there is no decoder and nothing was stored.
bool cFpgaDecoder::SetDolbyInput(DolbyInputTypes_e Type, uint8_t Pair) {
    if (!DecoderPresent) return false;
    DesiredDolbyInputPair = Pair;
    DesiredDolbyInputType = Type;
    DecoderSourceWritten = false;
    if (State == FDS_DECODING) State = FDS_SWITCHING;
    return true;
}

// The results are set to none and 0 first, so an index out of range still leaves defined values.
// Input channels 8 and 9 both give pair 4.
void cFpgaDecoder::GetZoomPairAndTypeFromMixerChannel(uint8_t MixerIndex, DolbyInputTypes_e* pType,
                                                      uint8_t* pPair) {
    *pType = DIT_NONE;
    *pPair = 0;
    // The matrix has 16 channels, 0 to 15.
    if (MixerIndex >= NUM_MIXER_CHANNELS) {
        printf("FPGA_ERROR: Zoom mixer pair out of range: %d\n", MixerIndex);
        return;
    }
    SysInputTypes_e Type = SIT_UNKNOWN;
    uint8_t Channel = 0;
    cFpgaMatrix::GetInstance()->GetInputTypeAndChannel(MixerIndex, &Type, &Channel);
    *pType = GetDitFromSit(Type);
    *pPair = static_cast<uint8_t>(Channel / 2);
}

// Handles loss of source or clock in one place, ahead of the normal step. Before the decoder has
// been given clocks it is put to sleep; afterwards it stays enabled, its clocks are stopped and it
// waits in FDS_SWITCHING. The states that already wait for a source are left out.
void cFpgaDecoder::SuperStates() {
    switch (State) {
        case FDS_SOURCE_VALID_A:
        case FDS_WAIT_FOR_CLOCK_REQUEST:
            if (!SourceIsUsable()) State = FDS_ENTER_SLEEP;
            break;
        case FDS_WAIT_FOR_DECODE_MESSAGE:
        case FDS_UNMUTING:
        case FDS_DECODING:
        case FDS_SOURCE_VALID_B:
        case FDS_CLOCKS_ENABLED:
            if (!SourceIsUsable()) {
                State = FDS_SWITCHING;
                DisableClocks();
            }
            break;
        default:
            break;
    }
}

void cFpgaDecoder::CheckValidData() {
    bool Valid = true;
    // With no Dolby channels metered the data counts as valid. Otherwise one common bit is enough:
    // channels 0x3 with valid data 0x2 pass.
    if (pMeterStates->mlDolbyChannels != 0)
        Valid = (pMeterStates->mlDolbyChannels & pMeterStates->mlValidDolbyData) != 0;
    // One good tick makes the whole check period valid.
    mbIsDolbyValidData = mbIsDolbyValidData || Valid;
    if (!DolbyDataCheckTimer.HasTimedOut()) return;
    DolbyDataCheckTimer.Restart(DATA_CHECK_MS);
    // Outside normal operation the period's result is thrown away without a report.
    if (pAudioClock->ClockingRoutingState == CRS_NORMAL_OPERATION) {
        DolbyDetectSendValidData(mbIsDolbyValidData);
        // Replaces the 10 s just started.
        if (!mbIsDolbyValidData) DolbyDataCheckTimer.Restart(NO_DATA_RECHECK_MS);
    }
    mbIsDolbyValidData = false;
}

// There are two ways to a running decoder. The A states enable it and wait for its clock request;
// the B states serve one that is already enabled and give it clocks without waiting for a request.
// Both meet in FDS_WAIT_FOR_DECODE_MESSAGE.
void cFpgaDecoder::Update() {
    SuperStates();
    switch (State) {
        case FDS_INIT:
            printf("\n\n\n FDS_INIT \n\n");
            Init();
            StateTimer.Restart(PIN_WAIT_MS);
            State = FDS_WAIT_FOR_PIN;
            break;
        case FDS_WAIT_FOR_PIN:
            if (StateTimer.HasTimedOut()) State = FDS_DETERMINE_PRESENCE;
            break;
        case FDS_DETERMINE_PRESENCE:
            DecoderPresent = GetDolbyDecoderIsPresent();
            if (!DecoderPresent) {
                PublishDecoderPresent(false);
                PublishDecoderInputValid(false);
                // Update has no way out of this state, so presence is not looked at again.
                State = FDS_NO_DECODER;
            } else {
                State = FDS_WAIT_FOR_VALID_SOURCE_A;
            }
            break;
        case FDS_WAIT_FOR_VALID_SOURCE_A:
            if (SourceIsUsable()) State = FDS_SOURCE_VALID_A;
            break;
        case FDS_SOURCE_VALID_A:
            // Forgets an older request, so that only one arriving after this enable counts.
            DecoderRequestedClocks = false;
            DecoderEnabledSent = true;
            PublishDecoderEnable(true);
            StateTimer.Restart(CLOCK_REQUEST_WAIT_MS);
            State = FDS_WAIT_FOR_CLOCK_REQUEST;
            break;
        case FDS_WAIT_FOR_CLOCK_REQUEST:
            if (DecoderRequestedClocks) {
                EnableClocks();
                PublishDecoderInputValid(true);
                // Likewise, only a report of decoding that arrives after the clocks were given
                // counts.
                DecoderReportedDecoding = false;
                StateTimer.Restart(DECODE_WAIT_MS);
                State = FDS_WAIT_FOR_DECODE_MESSAGE;
            } else if (StateTimer.HasTimedOut()) {
                PublishDecoderInputValid(false);
                printf("DOLBY_ERROR : \n\nTimed out waiting for clock request message @@@@@@@@@@@@.\n\n");
                // Goes back to send the enable again, so an unanswered decoder is asked every 30
                // s.
                State = FDS_SOURCE_VALID_A;
            }
            break;
        case FDS_WAIT_FOR_DECODE_MESSAGE:
            if (DecoderReportedDecoding) {
                StateTimer.Restart(UNMUTE_WAIT_MS);
                State = FDS_UNMUTING;
            } else if (StateTimer.HasTimedOut()) {
                printf("DOLBY_ERROR : Timed out waiting for decoder start.\n");
                // The clocks keep running; the valid message is repeated and another 10 s allowed.
                State = FDS_CLOCKS_ENABLED;
            }
            break;
        case FDS_UNMUTING:
            if (StateTimer.HasTimedOut()) {
                DolbyDataCheckTimer.Restart(FIRST_DATA_CHECK_MS);
                mbIsDolbyValidData = false;
                State = FDS_DECODING;
            }
            break;
        case FDS_DECODING:
            if (!DecoderReportedDecoding)
                State = FDS_DECODER_ERROR;
            else
                CheckValidData();
            break;
        case FDS_SWITCHING:
            // Waits until WriteDolbySelects has made the desired source current. After a mere loss
            // of signal this already holds, and the state is left in the same call.
            if (DolbyInputType == DesiredDolbyInputType && DolbyInputPair == DesiredDolbyInputPair &&
                DecoderSourceWritten) {
                // Needed when SetDolbyInput led here, as the clocks are then still running.
                DisableClocks();
                State = FDS_WAIT_FOR_SOURCE_VALID_B;
            }
            break;
        case FDS_WAIT_FOR_SOURCE_VALID_B:
            if (SourceIsUsable()) State = FDS_SOURCE_VALID_B;
            break;
        case FDS_SOURCE_VALID_B:
            EnableClocks();
            State = FDS_CLOCKS_ENABLED;
            break;
        case FDS_CLOCKS_ENABLED:
            PublishDecoderInputValid(true);
            DecoderReportedDecoding = false;
            StateTimer.Restart(DECODE_WAIT_MS);
            State = FDS_WAIT_FOR_DECODE_MESSAGE;
            break;
        case FDS_DECODER_ERROR:
            DisableClocks();
            // Back to the A states, so the decoder has to request its clocks again.
            State = FDS_SOURCE_VALID_A;
            break;
        case FDS_ENTER_SLEEP:
            DecoderEnabledSent = false;
            PublishDecoderEnable(false);
            DisableClocks();
            State = FDS_WAIT_FOR_VALID_SOURCE_A;
            break;
        case FDS_NO_DECODER:
            break;
        default:
            State = FDS_INIT;
            break;
    }
}

void cFpgaDecoder::PublishStatus() {
    // A missing decoder gets no enable message, only absent and invalid.
    if (State == FDS_NO_DECODER) {
        PublishDecoderPresent(false);
        PublishDecoderInputValid(false);
        return;
    }
    // Repeats what the state machine said last, so it never contradicts a
    // sleep it has put the decoder into.
    PublishDecoderEnable(DecoderPresent && DecoderEnabledSent);
}

static void PublishEnable(const char* pTopic, bool Value) {
    UNIT_ASSERT(__null != pDolbyCommandPub);
    // Topic and value are two frames of one message, the value being the text True or False. If
    // the topic fails the value is not sent; the failure is only printed and the state machine
    // carries on.
    if (zstr_sendm(pDolbyCommandPub, pTopic) != 0 ||
        zstr_send(pDolbyCommandPub, Value ? "True" : "False") != 0)
        printf("%s:%u JSNHWM ERR: Sending %s.\n", HWM_SOURCE, __LINE__, pTopic);
}

void PublishDecoderPresent(bool Present) { PublishEnable(Wire::Decoder::PresentTopic, Present); }
void PublishDecoderInputValid(bool Valid) { PublishEnable(Wire::Decoder::ClocksValidTopic, Valid); }
void PublishDecoderEnable(bool Enable) { PublishEnable(Wire::Decoder::EnabledTopic, Enable); }

void DolbyCommandPublisherCreate() {
    pDolbyCommandPub = ZmqCreatePublisher();
    UNIT_ASSERT(__null != pDolbyCommandPub);
    // This end connects, so the endpoint is bound by the other side.
    const int Result = zsock_connect(pDolbyCommandPub, Wire::Decoder::CommandEndpoint);
    UNIT_ASSERT(0 <= Result);
}

// zsock_destroy also clears the pointer, so publishing afterwards asserts.
void DolbyCommandPublisherDestroy() { zsock_destroy(&pDolbyCommandPub); }

// Only replaces the pointer: an earlier socket is not destroyed, and DolbyCommandPublisherDestroy
// acts on the one set last.
void DolbyCommandPublisherSet(zsock_t* pSocket) { pDolbyCommandPub = pSocket; }
