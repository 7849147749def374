#pragma once
// Miscellaneous FPGA registers: version, encoder counter, AES output mute,
// buffer resynchronisation, clock selection, die temperature, mono, phase
// reverse, boost and XLR mute.

#include <cstdint>

#include "FpgaCore.h"
#include "MinMaxCur.h"
#include "RackdTypes.h"

// Control bits of the FPGA (register, value, mask).
extern const RwRegister_s FpgaSelectMadiOptical;
extern const RwRegister_s FpgaSelectMadiCoax;
extern const RwRegister_s FpgaResyncBuffersAssert;
extern const RwRegister_s FpgaResyncBuffersRelease;
extern const RwRegister_s FpgaEnableMonoCh;
extern const RwRegister_s FpgaDisableMonoCh;
extern const RwRegister_s FpgaEnablePhaseReverse;
extern const RwRegister_s FpgaDisablePhaseReverse;
extern const RwRegister_s FpgaEnableMono6;
extern const RwRegister_s FpgaDisableMono6;
extern const RwRegister_s FpgaEnableAddGain;
extern const RwRegister_s FpgaDisableAddGain;
extern const RwRegister_s FpgaAesMute;
extern const RwRegister_s FpgaAesUnMute;
extern const RwRegister_s FpgaBsXLROutputMute;
extern const RwRegister_s FpgaBsXLROutputUnMute;

class cFpgaMisc : public cFpgaCoreInstance {
public:
    static cFpgaMisc* GetInstance();
    static void DeleteInstance();

    bool GetFpgaVersion(uint16_t* pVersion);
    void PrintVersion();
    int8_t GetEncoderCountChange();
    void AesOutputsMute();
    void AesOutputsUnmute();
    void ResyncBuffersAssert();
    void ResyncBuffersRelease();
    bool WriteClockSelect(SystemClockType_e Type, uint8_t Channel);
    void UpdateDieTemp();
    void SetMonoChannelMode(bool On, OutputAssignments_e Side);
    void SetMonoClusterMode(bool On);
    void PhaseReverse(bool On);
    void BoostGain(bool On);
    void MuteXlrOutput(bool On);

    cMinMaxCur DieTemp;

private:
    cFpgaMisc();
    bool WriteBits(const RwRegister_s* pReg);
    static cFpgaMisc* pInstance;
    // The encoder register is read every 10 ms: report a failing read once.
    bool EncoderReadFailing = false;
    bool XlrWriteFailing = false;
    // The XLR mute last written; unknown until the first write.
    bool XlrMuteKnown = false;
    bool XlrMuted = false;
};
