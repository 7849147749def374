/*
 * Runs self-checks on the debouncer, the network helpers and the system command calls, and prints
 * the outcomes. A check function returns true when it failed; Test compares that with the expected
 * result and returns true on a match, which is why its result is inverted before it is added to
 * Failed. Failures accumulate instead of ending the run, so later checks still take place. Steps
 * that alter the network run only when Platform::MayChangeNetwork allows it, and a refused step
 * does not count as a failure.
 */
#include "SelfTests.h"

#include <Contracts/Wire.h>
#include <Platform/Platform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Debouncer.h"
#include "NetworkManageIp.h"
#include "NetworkUtils.h"
#include "SystemCommand.h"

namespace {
// Depth of the Test calls in progress. It sets the number of tabs, so a Test run from inside
// another is printed further in.
int NestingLevel = 0;

void PrintRefusal(const char* pWhat) {
    std::printf(" - %s refused: it changes the network and runs only inside the sandbox.\n", pWhat);
}

const char* PassText(bool Failed) { return Failed ? "FAILED" : "passed"; }

// Feeds the samples and checks the status after each one.
struct tDebounceStep {
    bool Sample;
    int Count;
    DebounceStatus_e StatusAfterEach;
};

// A fresh debouncer per sequence keeps samples from carrying over. The steps must show their
// expected status throughout, and the one extra FinalSample has to bring about Final.
bool RunDebounceSequence(const char* pName, const tDebounceStep* pSteps, size_t NumSteps,
                         DebounceStatus_e Final, bool FinalSample) {
    cDebouncer Debouncer;
    bool Failed = false;
    for (size_t i = 0; i < NumSteps; ++i) {
        for (int n = 0; n < pSteps[i].Count; ++n) {
            Debouncer.AddSample(pSteps[i].Sample);
            if (Debouncer.Status != pSteps[i].StatusAfterEach) Failed = true;
        }
    }
    Debouncer.AddSample(FinalSample);
    if (Debouncer.Status != Final) Failed = true;
    std::printf(" - %s %s\n", pName, PassText(Failed));
    return Failed;
}

struct tIpCase {
    const char* pText;
    bool Valid;
};

// A mismatch is printed and the loop goes on, so one run shows all wrong cases. pText may be null,
// hence the substitute text when printing.
bool CheckIpCases(bool (*pCheck)(const char*), const tIpCase* pCases, size_t NumCases) {
    bool Failed = false;
    for (size_t i = 0; i < NumCases; ++i) {
        if (pCheck(pCases[i].pText) != pCases[i].Valid) {
            std::printf(" - <%s> should be %s.\n", pCases[i].pText ? pCases[i].pText : "(null)",
                        pCases[i].Valid ? "valid" : "invalid");
            Failed = true;
        }
    }
    return Failed;
}

// The refused cases cover both reserved words, empty and null text, too few and too many parts, a
// part above 255, and letters.
bool ValidateIpTests() {
    const tIpCase Cases[] = {{"192.168.123.221", true},
                             {"1.1.1.1", true},
                             {"0.0.0.0", false},
                             {"255.255.255.255", false},
                             {"", false},
                             {nullptr, false},
                             {"192.168.123", false},
                             {"192.168.1.2.3", false},
                             {"192.168.123.256", false},
                             {"A.B.C.D", false}};
    return CheckIpCases(IpAddrIsValid, Cases, sizeof(Cases) / sizeof(Cases[0]));
}

bool LinkLocalTests() {
    // The second address has 169.254 in its last two parts, which shows that only the leading
    // parts count.
    const tIpCase Cases[] = {{"169.254.123.221", true}, {"123.221.169.254", false}, {"192.168.123", false}};
    return CheckIpCases(IpAddrIsLinkLocalAndValid, Cases, sizeof(Cases) / sizeof(Cases[0]));
}

bool NetmaskTests() {
    const tIpCase Cases[] = {
        {"255.255.255.254", true},  {"192.0.0.0", true},   {"128.0.0.0", true},          {"128.0.0", false},
        {"128.0.0.1", false},       {"64.0.0.0", false},   {"0.0.0.0", false},           {"0.0.0.1", false},
        {"255.255.255.255", false}, {"FF.FF.FF.0", false}, {"one.two.three.four", false}};
    return CheckIpCases(NetmaskIsValid, Cases, sizeof(Cases) / sizeof(Cases[0]));
}

struct tPairCase {
    const char* pIp;
    const char* pMask;
    const char* pGateway;
    bool Valid;
};

// After one good pair, the cases reach in turn a mask with a gap, a zero network, a zero host, a
// host of all ones and a network of all ones. Error printing is on, so NET ERROR lines appear even
// when the test passes.
bool IpAndMaskTests() {
    const tPairCase Cases[] = {
        {"192.168.0.5", "255.255.255.0", nullptr, true},    {"192.168.0.3", "255.0.0.255", nullptr, false},
        {"0.0.0.123", "255.255.255.0", nullptr, false},     {"192.168.0.0", "255.255.0.0", nullptr, false},
        {"192.168.255.255", "255.255.0.0", nullptr, false}, {"255.255.1.2", "255.255.0.0", nullptr, false}};
    bool Failed = false;
    for (const tPairCase& Case : Cases) {
        if (IpAddrAndMaskAreValid(Case.pIp, Case.pMask, true) != Case.Valid) {
            std::printf(" - %s with %s should be %s.\n", Case.pIp, Case.pMask,
                        Case.Valid ? "valid" : "invalid");
            Failed = true;
        }
    }
    return Failed;
}

// The bad gateways lie in another network, repeat the address itself, or lack a part.
bool GatewayTests() {
    const tPairCase Cases[] = {{"192.168.0.2", "255.255.255.0", "192.168.0.1", true},
                               {"192.168.2.2", "255.255.255.0", "192.168.0.1", false},
                               {"192.168.0.1", "255.255.255.0", "192.168.0.1", false},
                               {"192.168.0.2", "255.255.255.0", "192.168.1", false}};
    bool Failed = false;
    for (const tPairCase& Case : Cases) {
        if (GatewayIsValid(Case.pIp, Case.pMask, Case.pGateway, true) != Case.Valid) {
            std::printf(" - Gateway %s for %s should be %s.\n", Case.pGateway, Case.pIp,
                        Case.Valid ? "valid" : "invalid");
            Failed = true;
        }
    }
    return Failed;
}

bool Ping() {
    std::printf(" - Ping test may take up to 2 seconds without any reports.\n");
    // Sends one request with a two-second deadline. A non-zero status is a failure, so the test
    // needs a working route to the outside.
    int Status = Platform::RunArgv({"ping", "-c", "1", "-w", "2", "8.8.8.8"});
    bool Failed = Status != 0;
    std::printf(" - Ping %s.\n", PassText(Failed));
    return Failed;
}

// Applies DHCP, then a static set, then removes the user addresses, with a ping after each stage.
// A failure is noted without returning, so DeleteUserIps still runs.
bool SetIpTests() {
    cNetworkManageIp Manager;
    bool Failed = false;

    IpSet_s Dhcp{};
    Dhcp.IsDHCP = true;
    if (Manager.AddIp(&Dhcp)) Failed = true;
    if (Ping()) Failed = true;

    IpSet_s Static{};
    std::snprintf(Static.IpAddress, sizeof(Static.IpAddress), "%s", "192.168.0.5");
    std::snprintf(Static.Netmask, sizeof(Static.Netmask), "%s", "255.255.255.0");
    std::snprintf(Static.Gateway, sizeof(Static.Gateway), "%s", "192.168.0.1");
    std::snprintf(Static.Dns, sizeof(Static.Dns), "%s", "8.8.8.8");
    if (Manager.AddIp(&Static)) Failed = true;
    if (Ping()) Failed = true;

    Manager.DeleteUserIps();
    if (Ping()) Failed = true;
    return Failed;
}
}  // namespace

bool Test(bool ExpectedResult, bool (*pFunction)(), const char* pName) {
    auto Indent = [] {
        std::printf("\n");
        for (int i = 0; i < NestingLevel; ++i) std::printf("\t");
    };
    Indent();
    std::printf(" - %s\n\n", pName);
    // Raised only around the call, so the heading and the result line share one indent.
    ++NestingLevel;
    bool Result = pFunction();
    --NestingLevel;
    bool Matched = Result == ExpectedResult;
    Indent();
    std::printf(" -- %s:", pName);
    std::printf(" %s\n", Matched ? "passed" : "FAILED");
    std::printf("\n");
    return Matched;
}

bool TestDebouncer() {
    // Fifteen equal samples must not settle the status; the sixteenth, passed as FinalSample,
    // must.
    const tDebounceStep MinTest[] = {{true, 15, DR_UNSTABLE}};
    // One opposite sample has to restart the count: fifteen more still read unstable, and only the
    // next one settles.
    const tDebounceStep OneBitTrue[] = {
        {false, 15, DR_UNSTABLE}, {true, 1, DR_UNSTABLE}, {false, 15, DR_UNSTABLE}};
    const tDebounceStep OneBitFalse[] = {
        {true, 15, DR_UNSTABLE}, {false, 1, DR_UNSTABLE}, {true, 15, DR_UNSTABLE}};
    bool Failed = false;
    Failed |= RunDebounceSequence("MinTest", MinTest, 1, DR_TRUE, true);
    Failed |= RunDebounceSequence("OneBitTrueTest", OneBitTrue, 3, DR_FALSE, false);
    Failed |= RunDebounceSequence("OneBitFalseTest", OneBitFalse, 3, DR_TRUE, true);
    std::printf(" - test results: %s\n", Failed ? "FAILED" : "all passed.");
    return Failed;
}

bool TestNetworkUtils() {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, "169.254.2.3", Wire::Ports::Peer.pText);
    std::printf(" - Resultant TCP String: <%s>\n", Endpoint);
    bool Failed = false;
    Failed |= !Test(false, ValidateIpTests, "Validate IP Tests");
    Failed |= !Test(false, LinkLocalTests, "Link local IP tests");
    Failed |= !Test(false, NetmaskTests, "Netmask Validity Tests");
    Failed |= !Test(false, IpAndMaskTests, "Ip and Mask Tests");
    Failed |= !Test(false, GatewayTests, "Gateway Tests");
    if (Platform::MayChangeNetwork()) {
        Failed |= !Test(false, SetIpTests, "Set IP");
    } else {
        PrintRefusal("Set IP");
    }
    return Failed;
}

bool SysRunTest() {
    std::printf("\n\n Running system command tests.");
    bool Failed = false;
    if (SysRun("echo System command test.")) Failed = true;
    // The misspelt command must be reported as a failure, so here a false result is the error.
    if (!SysRun("ehco System command test.")) Failed = true;
    if (Platform::MayChangeNetwork()) {
        // The first command asks for a lease and the second releases it, so the order matters.
        if (SysRun("dhclient -4 -nw eth0")) Failed = true;
        if (SysRun("dhclient -4 -r eth0")) Failed = true;
    } else {
        std::printf("\n");
        PrintRefusal("DHCP client test");
    }
    char Output[64];
    // Output has no initial value, so it is compared only after the call succeeds. The captured
    // text must keep its newline.
    if (SysRunGetOutput("echo captured", Output, sizeof(Output)) || std::strcmp(Output, "captured\n") != 0)
        Failed = true;
    std::printf("\n - System command tests %s.\n\n", PassText(Failed));
    return Failed;
}
