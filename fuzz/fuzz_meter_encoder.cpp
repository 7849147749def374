// Any text as an "EncoderState" message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "MeterFrames.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports every fault on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(pData), Size);
    RotaryEncEvent_t Event;
    memset(&Event, 0x5A, sizeof Event);
    const RotaryEncEvent_t Before = Event;
    if (MeterFrames::ReadEncoderState(Text.c_str(), &Event)) {
        // Names always end inside their fields, and a quiet turn is never an event.
        if (strnlen(Event.SwitchChange, sizeof Event.SwitchChange) >= sizeof Event.SwitchChange)
            __builtin_trap();
        if (strnlen(Event.SwitchAbsolute, sizeof Event.SwitchAbsolute) >= sizeof Event.SwitchAbsolute)
            __builtin_trap();
        if (Event.CountChange == 0 && strcmp(Event.SwitchChange, "SwitchNoAction") == 0) __builtin_trap();
    } else if (memcmp(&Event, &Before, sizeof Event) != 0) {
        __builtin_trap();
    }
    return 0;
}
