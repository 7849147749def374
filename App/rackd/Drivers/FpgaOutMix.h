#pragma once
// The FPGA's output router: each mixer channel to left, right, both or none.

#include <cstdint>

#include "FpgaCore.h"
#include "RackdTypes.h"

class cFpgaOutMix : public cFpgaCoreInstance {
public:
    static cFpgaOutMix* GetInstance();
    static void DeleteInstance();

    void Init();
    // True when the assignment of the mixer index changed.
    bool Set(uint8_t DisplayIndex, OutputAssignments_e Assignment);
    bool Write();

    uint32_t OutputMixer;

private:
    cFpgaOutMix();
    static cFpgaOutMix* pInstance;
};
