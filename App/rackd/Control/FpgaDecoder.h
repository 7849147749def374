#pragma once
// The FPGA side of the optional Dolby decoder: which pair feeds it, its input
// clocks, and the handshake with the decoder manager ("DecoderPresent",
// "DolbyClocksValid", "DecoderEnabled" out; its decoding state in).

#include <czmq.h>

#include <cstdint>

#include "DolbyInputTypes.h"
#include "FpgaCore.h"
#include "Timer.h"

class cGpio;
class cFpgaSdiParsed;
class cFpgaDolbyDetect;
class cAudioClock;
class cMeterStates;

enum FpgaDecoderState_e : uint8_t {
    FDS_INIT = 0,
    FDS_WAIT_FOR_PIN = 1,
    FDS_DETERMINE_PRESENCE = 2,
    FDS_WAIT_FOR_VALID_SOURCE_A = 3,
    FDS_SOURCE_VALID_A = 4,
    FDS_WAIT_FOR_CLOCK_REQUEST = 5,
    FDS_WAIT_FOR_DECODE_MESSAGE = 6,
    FDS_UNMUTING = 7,
    FDS_DECODING = 8,
    FDS_SWITCHING = 9,
    FDS_WAIT_FOR_SOURCE_VALID_B = 10,
    FDS_SOURCE_VALID_B = 11,
    FDS_CLOCKS_ENABLED = 12,
    FDS_DECODER_ERROR = 13,
    FDS_ENTER_SLEEP = 14,
    FDS_NO_DECODER = 15,
    FDS_NUM_STATES = 16,
};

enum FpgaBsDetControl_e : uint8_t {
    FBSC_VSYNC_NONE = 0,
    FBSC_VSYNC_SFP_A = 1,
    FBSC_VSYNC_SFP_B = 2,
};

class cFpgaDecoder : public cFpgaCoreInstance {
public:
    static cFpgaDecoder* GetInstance();
    static void DeleteInstance();

    void Update();
    void PublishStatus();
    bool SetDolbyInput(DolbyInputTypes_e Type, uint8_t Pair);
    bool WriteDolbySelects();
    bool DolbyOutputsAreValid() const { return State == FDS_DECODING; }
    bool GetDolbyDecoderIsPresent();
    void GetZoomPairAndTypeFromMixerChannel(uint8_t MixerIndex, DolbyInputTypes_e* pType, uint8_t* pPair);
    // The decoder manager's "DecoderState" text ("Decoding", "SendClocks", other).
    void SetDecoderState(const char* pState);
    void SetAbsencePin(cGpio* pPin) { pPinDecoderAbsent = pPin; }

    FpgaDecoderState_e State;
    bool DecoderPresent;
    bool DecoderRequestedClocks;
    bool DecoderReportedDecoding;
    cTimer StateTimer;
    cTimer DolbyDataCheckTimer;
    cGpio* pPinDecoderAbsent;
    cGpio* pPinDolbyAudioInvalid;
    DolbyInputTypes_e DolbyInputType;
    DolbyInputTypes_e DesiredDolbyInputType;
    uint8_t DolbyInputPair;
    uint8_t DesiredDolbyInputPair;
    bool DecoderSourceWritten;
    bool mbIsDolbyValidData;
    // What the state machine last told the decoder manager about enabling.
    bool DecoderEnabledSent;

private:
    cFpgaDecoder();
    ~cFpgaDecoder();
    void Init();
    bool SourceIsUsable();
    bool SourceIsValid();
    void DisableClocks();
    void EnableClocks();
    void SuperStates();
    void CheckValidData();

    static cFpgaDecoder* pInstance;
    static cFpgaSdiParsed* pSdiParsed;
    static cFpgaDolbyDetect* pDetect;
    static cAudioClock* pAudioClock;
    static cMeterStates* pMeterStates;
};

// "ipc:///run/shm/zmq/DolbyCommand", bound by the decoder manager.
void DolbyCommandPublisherCreate();
void DolbyCommandPublisherDestroy();
// Sends the words on a socket made elsewhere (a test's, bound to its own
// endpoint); the caller keeps it. Null leaves no socket.
void DolbyCommandPublisherSet(zsock_t* pSocket);
void PublishDecoderPresent(bool Present);
void PublishDecoderInputValid(bool Valid);
void PublishDecoderEnable(bool Enable);
