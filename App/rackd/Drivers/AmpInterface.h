#pragma once
// Front end of the two class-D amplifiers: start-up, balance, tone, low
// cut, and whether the speakers play.

#include "AmpSta323.h"
#include "GpioProc.h"
#include "RackdTypes.h"

class cFpgaMisc;
class cGpioExpA;

class cAmpInterface {
public:
    static cAmpInterface* GetInstance();
    static void DeleteInstance();

    void Init();
    void Update();
    void MuteForTransition();
    void MuteForTransitionImmediate();
    void TransitionFinished();
    // True when both PLLs are locked.
    bool PllsAreLocked();
    void SetBalance(Balance_e Balance);
    void SetTreble(int8_t Db);
    void SetBass(int8_t Db);
    void SetLowCutOn(bool On);
    void SetSpeakersAlwaysOn(bool On);
    void SetSpeakersAlwaysMuted(bool Muted);

    cFpgaMisc* pFpgaMisc;
    cGpioProc* pAmpResetPin;
    cAmpSta323* pAmp1;
    cAmpSta323* pAmp2;
    bool AmpMuteForTransition;
    bool AmpMuteForHeadphones;
    bool AlwaysOn;
    bool AlwaysMuted;

private:
    cAmpInterface();
    ~cAmpInterface();
    void InstantiateAmps();
    void GetHeadphoneStatus();
    void DecideMuteStatus();
    cGpioExpA* pExpA = nullptr;
    static cAmpInterface* pInstance;
};
