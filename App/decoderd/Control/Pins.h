#pragma once
// The decoder module's control lines: enable (reset), operate mode, run,
// the two no-error status inputs and the ASF and OCS strap groups.

#include "GpioGroup.h"
#include "GpioProc.h"

class cPins {
public:
    static cPins* GetInstance();
    static void DeleteInstance();

    void HoldInReset();
    // Blocks for the module's 2 s start after its release.
    void EnableDecoder(int OperateMode);
    bool ModuleIsInError();

    static constexpr unsigned kReleaseWaitUs = 50;
    static constexpr unsigned kStartWaitMs = 2000;

private:
    cPins();
    ~cPins();

    cGpioProc* pEnable;
    cGpioProc* pOperate;
    cGpioProc* pNoErr0;
    cGpioProc* pNoErr1;
    cGpioProc* pRun;
    cGpioGroup* pAsf;
    cGpioGroup* pOcs;

    static cPins* pInstance;
};
