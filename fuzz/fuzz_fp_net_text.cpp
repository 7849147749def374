// Any bytes as the main board's address file and as the output of the
// address tools that the touch screens read after a DHCP lease and for the
// default route.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "NetText.h"

// Diagnostics would fill the run's log and slow every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    const char* pText = reinterpret_cast<const char*>(pData);
    std::string Text(pText, Size);

    // Only a valid link-local address is ever taken as the main board's.
    std::string Main = FpNetText::MainBoardAddress(pText, Size);
    if (!Main.empty() && (Main.compare(0, 8, "169.254.") != 0 || !FpNetText::IsValidAddress(Main.c_str())))
        __builtin_trap();
    // A meter board's is the text less its line feeds, when it is link-local.
    std::string Meter = FpNetText::MainBoardAddress(pText, Size, true);
    if (!Meter.empty() && (Meter.compare(0, 8, "169.254.") != 0 || Meter.size() > Size ||
                           Meter.find('\n') != std::string::npos))
        __builtin_trap();

    std::string Address = FpNetText::InetAddress(Text);
    if (Address.size() > Size || Address.find_first_of("/ \n") != std::string::npos) __builtin_trap();

    std::string Broadcast, Mask;
    if (FpNetText::IfconfigBroadcastAndMask(Text, &Broadcast, &Mask)) {
        if (Broadcast.size() > Size || Mask.size() > Size) __builtin_trap();
        // Every "255" of the broadcast address is gone from the router's.
        std::string Gateway = FpNetText::GatewayFromBroadcast(Broadcast);
        if (Gateway.size() > Broadcast.size() || Gateway.find("255") != std::string::npos) __builtin_trap();
    }

    // A route is only found through the gateway the text names after "via".
    if (FpNetText::HasDefaultRouteVia(Text, "10.0.0.1") && Text.find("10.0.0.1") == std::string::npos)
        __builtin_trap();
    if (FpNetText::HasDefaultRouteVia(Text, "")) __builtin_trap();

    (void)FpNetText::IsValidNetmask(Text.c_str());
    (void)FpNetText::IsValidMac(pText, Size);
    return 0;
}
