#pragma once
// Amplifier menu: tone, low cut and speaker muting, sent to the hardware
// manager as the web/API server would, on the server's port.

#include <cstdint>

#include "Console.h"

class cAmpConsole : public cConsole {
public:
    bool TakeAction(char Action) override;
    void PrintMenu() override;
    void Prompt() override;
    // First entry of a run: stops the web process, takes its port, sends
    // the defaults. Later entries do nothing.
    void Init(const char* pEth0Address);
    void SetAmpControlsDefault();
    static int8_t StepTone(int8_t Db, bool Up);

    bool LowCutOn = false;
    bool SpeakersAlwaysOn = false;
    int8_t TrebleDb = 0;
    int8_t BassDb = 0;
    static bool Initialised;

private:
    void SendLowCut();
    void SendAlwaysOn();
    void SendTone(const char* pMember, int8_t Db);
};
