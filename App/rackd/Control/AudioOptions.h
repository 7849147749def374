#pragma once
// Mono, dim, boost, cut and phase reverse of the monitor outputs.

#include <cstdint>

#include "RackdTypes.h"

enum MonoType_e : uint8_t {
    MONO_CHANNEL = 0,
    MONO_CLUSTER = 1,
    MONO_NONE = 2,
};

constexpr uint8_t MONO_NO_CHANNEL = 255;
// Level change of the boost's trim, and the deepest dim taken.
constexpr int8_t BOOST_TRIM_DB = 4;
constexpr int8_t DIM_MAX_DB = 120;

struct MonoDetails_t {
    MonoType_e Type;
    uint8_t ChannelNo;  // mixer index, MONO_NO_CHANNEL for none
    OutputAssignments_e SpeakerAssignment;
};

class cFpgaMisc;
class cFpgaOutMix;
class cMixChanSet;

class cAudioOptions {
public:
    static cAudioOptions* GetInstance();
    static void DeleteInstance();

    void Cut(bool Cut);
    void PhaseReverse(bool Reverse);
    void Boost(int8_t Boost);
    void Dim(int8_t Dim);
    void Mono(const MonoDetails_t& Mono);
    void Update();

    // The output trim for a dim and a boost setting: each counts once, by
    // the value set, whatever came before.
    static int8_t OutputTrimFor(int8_t DimValue, int8_t BoostValue);

    cFpgaMisc* pFpgaMisc;
    cFpgaOutMix* pOutMix;
    cMixChanSet* pMcs;
    bool ApplyCut;
    bool ApplyPhaseReverse;
    int8_t DimValue;
    int8_t BoostValue;
    int8_t DimAdjustValue;
    MonoDetails_t CurMonoValue;
    bool PhaseChanged;
    bool DimChanged;
    bool BoostChanged;
    bool MonoChanged;
    bool CutChanged;

private:
    cAudioOptions();
    static cAudioOptions* pInstance;
};
