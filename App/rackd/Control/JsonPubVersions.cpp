/*
 * Keeps one JSON tree in pjtRoot with the unit's versions and a record for each reported SFP cage,
 * and sends it as text on up to two sockets. MainSet and SetNewSfpData replace parts of the tree
 * and raise Change, but send nothing themselves. Publish, called repeatedly, turns a changed tree
 * into the text pjsRoot and repeats that text until a send limit is reached. Errors while building
 * are printed, and the work carries on with what could be built.
 */
#include "JsonPubVersions.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "Contracts/Wire.h"
#include "ExitHandlers.h"
#include "NetworkUtils.h"
#include "RackdTypes.h"
#include "VersionTexts.h"

const char* const HWM_VERSION = "v3.8-39";

// After this many sends of an unchanged document Publish falls silent until the next change, as
// long as the status is SS_OK.
static constexpr uint8_t MAX_PUBS_PER_CHANGE = 10;

cJsonPubVersions* cJsonPubVersions::pInstance = nullptr;

cJsonPubVersions* cJsonPubVersions::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cJsonPubVersions();
        RegisterExitHandler(&cJsonPubVersions::DeleteInstance);
    }
    return pInstance;
}

void cJsonPubVersions::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// The tree is owned from here until the destructor releases it; the sockets and pMain are borrowed
// and not released by this class.
cJsonPubVersions::cJsonPubVersions()
    : Change(false),
      pVpSockIpc(nullptr),
      pVpSockTcp(nullptr),
      pjtRoot(json_object()),
      pjsRoot(nullptr),
      pMain(nullptr),
      NumberPubsSinceLastChange(0),
      IpStatString{},
      ChangeCount(0) {}

cJsonPubVersions::~cJsonPubVersions() {
    FreeString();
    json_decref(pjtRoot);
}

// json_dumps hands over allocated text that the receiver must free. Clearing the pointer makes a
// second call harmless and tells Publish that there is nothing to send.
void cJsonPubVersions::FreeString() {
    free(pjsRoot);
    pjsRoot = nullptr;
}

void cJsonPubVersions::SetSocketIpc(zsock_t* pSock) {
    UNIT_ASSERT(nullptr != pSock);
    pVpSockIpc = pSock;
}

void cJsonPubVersions::SetSocketTcp(zsock_t* pSock) {
    UNIT_ASSERT(nullptr != pSock);
    pVpSockTcp = pSock;
}

// Returns a new reference, or null if packing fails. json_object_set_new takes the reference over
// and reports a null value as an error, so callers need only one check.
static json_t* VersionEntry(int VersionInt, const char* pText) {
    return json_pack("{s:i, s:s}", "VersionInt", VersionInt, "VersionString", pText);
}

static void Report(bool Failed, const char* pWhat) {
    if (Failed) printf("HWMV_ERROR: %s\n", pWhat);
}

// Calling this again replaces the entries under the same keys. The struct is kept by pointer and
// not copied, so it must outlive any use of pMain.
void cJsonPubVersions::MainSet(const JPV_Versions_s* pNewMain) {
    pMain = pNewMain;
    UNIT_ASSERT(__null != pMain);
    // One buffer serves the motherboard and AOIP texts in turn, which works because json_pack
    // copies strings into the tree.
    char Text[VERSION_TEXT_SIZE];

    Report(json_object_set_new(pjtRoot, "rackd", json_pack("{s:s}", "VersionString", pMain->HwmVersion)) != 0,
           "Adding HWM object.");
    printf("Version   : HWM Version - %s\n", pMain->HwmVersion);

    MainBoardVersionText(pMain->MainMajor, pMain->MainMinor, Text);
    // The major number is cut to 5 bits and put in the high byte, the minor to 4 bits in the low
    // byte: 2 and 3 give 0x0203, or 515.
    const int MainInt = (pMain->MainMajor & 0x1F) << 8 | (pMain->MainMinor & 0x0F);
    Report(json_object_set_new(pjtRoot, "Motherboard",
                               json_pack("{s:i, s:s}", "VersionInt", MainInt, "Motherboard", Text)) != 0,
           "Motherboard version creation.");
    printf("Version   : Motherboard - %s\n", Text);

    AoipAdapterVersionText(pMain->AoipType, pMain->AoipVersion, Text);
    // The type forms the high byte and the version the low one: type 1 with version 0x10 gives
    // 0x0110, or 272.
    const int AoipInt = (pMain->AoipType << 8 | pMain->AoipVersion) & 0xFFFF;
    Report(json_object_set_new(pjtRoot, "AOIP",
                               json_pack("{s:s, s:s, s:i}", "AOIP", Text, "aoipcard",
                                         AoipCardText(pMain->AoipType), "VersionInt", AoipInt)) != 0,
           "Adding AOIP objects.");
    printf("Version   : AOIP Adapter - \n");
    printf("Version   :  Type -    %s\n", AoipCardText(pMain->AoipType));
    printf("Version   :  Version - %s\n", Text);

    json_t* pFp = json_object();
    const bool Is1Ru = pMain->FrontPanelHeightIs1Ru;
    char Graphics[VERSION_TEXT_SIZE], Lcd[VERSION_TEXT_SIZE];
    // The text helpers fill the buffer and return the matching number, so they have to run before
    // the entries that use both are built.
    const int GraphicsInt = Is1Ru ? Graphics1RuText(pMain->FrontPanelMajor, pMain->FrontPanelMinor, Graphics)
                                  : Graphics2RuText(pMain->FrontPanelMajor, pMain->FrontPanelMinor, Graphics);
    const int LcdInt = Is1Ru ? Lcd1RuText(pMain->FrontPanelLcd, Lcd) : Lcd2RuText(pMain->FrontPanelLcd, Lcd);
    Report(json_object_set_new(pFp, "Graphics PCB", VersionEntry(GraphicsInt, Graphics)) != 0,
           Is1Ru ? "Adding 1RU graphics." : "Adding 2RU graphics.");
    Report(json_object_set_new(pFp, "LCD Adapter", VersionEntry(LcdInt, Lcd)) != 0,
           Is1Ru ? "Adding 1RU LCD adapter." : "Adding 2RU LCD adapter.");
    Report(json_object_set_new(pFp, "FpHeight", json_string(Is1Ru ? "1 RU" : "2 RU")) != 0,
           "Adding rack height.");
    Report(json_object_set_new(pjtRoot, "Front Panel", pFp) != 0, "Adding front panel object.");
    printf("Version   : Front Panel Versions\n");
    printf("Version   :  Rack Height - %s\n", Is1Ru ? "1 RU" : "2 RU");
    printf("Version   :  Graphics - %s\n", Graphics);
    printf("Version   :  LCD Adapter - %s\n", Lcd);

    char Fpga[8];
    // Both parts print as hexadecimal: major 1 and minor 0x2A give 01.2A, which fits the 8 bytes
    // with its terminator, and a VersionInt of 298.
    snprintf(Fpga, sizeof(Fpga), "%02X.%02X", pMain->FpgaMajor, pMain->FpgaMinor);
    Report(json_object_set_new(pjtRoot, "FPGA",
                               VersionEntry(pMain->FpgaMajor << 8 | pMain->FpgaMinor, Fpga)) != 0,
           "Adding FPGA objects.");
    Change = true;
}

// Returns a new record that the caller must hand on or release, or null when the base object
// cannot be created. The nested sections are best effort: one that fails is left out and the
// following ones are still tried.
json_t* cJsonPubVersions::BuildSfpRecord(const SfpInfo_s* pInfo) {
    // A present module with approved hardware is fully approved if it is not software-defined; a
    // software-defined one needs FpgaSw.Approved as well.
    json_t* pCage =
        json_pack("{s:b, s:b, s:b}", "Present", pInfo->Present, "Software-Defined", pInfo->Hw.SwDefined,
                  "Fully Approved",
                  pInfo->Present && pInfo->Hw.Approved && (pInfo->FpgaSw.Approved || !pInfo->Hw.SwDefined));
    if (pCage == nullptr) {
        printf("HWMV_ERROR: Creating SFP basic Json object.\n");
        return nullptr;
    }
    // An empty cage still yields a record with its three flags, which replaces whatever an earlier
    // module left under that cage name.
    if (!pInfo->Present) return pCage;
    const SfpApprHw_s& Hw = pInfo->Hw;
    json_t* pHw = json_pack("{s:b, s:s, s:s, s:s, s:s, s:s, s:s}", "Hw Approved", Hw.Approved, "Tarvel Pn",
                            Hw.Tpn, "Vendor Name", Hw.VendorName, "Vendor Pn", Hw.Vpn, "Vendor Rev", Hw.Rev,
                            "Descr Short", Hw.DescrShort, "Descr Long", Hw.DescrLong);
    if (pHw == nullptr || json_object_set_new(pCage, "Hw Info", pHw) != 0)
        printf("HWMV_ERROR: Creating SFP HW Json object.\n");
    if (Hw.SwDefined) {
        const SfpApprFpgaSw_s& Sw = pInfo->FpgaSw;
        json_t* pFpga = json_pack("{s:i, s:b, s:s, s:s, s:s}", "Fpga Function", Sw.FpgaFunction,
                                  "Sw Approved", Sw.Approved, "Tarvel Pn", Sw.Tpn, "Descr Short",
                                  Sw.DescrShort, "Descr Long", Sw.DescrLong);
        if (pFpga == nullptr || json_object_set_new(pCage, "Fpga", pFpga) != 0)
            printf("HWMV_ERROR: Creating SFP FPGA Json object.\n");
        const IpStatusBinary_s& Ip = pInfo->IpStatus;
        // IpStatString is only scratch space for the text forms. json_pack copies them, so the
        // next cage may overwrite it.
        snprintf(IpStatString.Name, sizeof(IpStatString.Name), "%s", Ip.Name);
        GetMacStringFromBytes(IpStatString.MacAddress, Ip.MacAddress);
        CreateIpStringFromBytes(IpStatString.IpAddress, Ip.IpAddress);
        CreateIpStringFromBytes(IpStatString.Netmask, Ip.Netmask);
        CreateIpStringFromBytes(IpStatString.Gateway, Ip.Gateway);
        IpStatString.UsingDhcp = Ip.UsingDhcp;
        IpStatString.DhcpSuccess = Ip.DhcpSuccess;
        json_t* pNet = json_pack("{s:s, s:s, s:s, s:s, s:s, s:b, s:b}", "Name", IpStatString.Name, "Mac",
                                 IpStatString.MacAddress, "Address", IpStatString.IpAddress, "Mask",
                                 IpStatString.Netmask, "Gateway", IpStatString.Gateway, "Dhcp",
                                 IpStatString.UsingDhcp, "DhcpSuccess", IpStatString.DhcpSuccess);
        if (pNet == nullptr || json_object_set_new(pCage, "Network Config", pNet) != 0)
            printf("HWMV_ERROR: Creating SFP IP Json object.\n");
        json_object_set_new(pCage, "Active Pers", json_integer(pInfo->ActivePersIndex));
        json_t* pArray = json_array();
        if (pArray == nullptr) printf("HWMV_ERROR: Creating SFP personality array.\n");
        for (unsigned i = 0; pArray != nullptr && i < SFP_NUM_PERSONALITIES; i++) {
            const SfpApprPers_s& P = pInfo->Pers[i];
            char Version[16], Tag[16];
            snprintf(Version, sizeof(Version), "%d.%d", P.RevMajor, P.RevMinor);
            // The tag is padded to eight hexadecimal digits: 0x1A2B becomes 0x00001a2b, 10
            // characters plus the terminator.
            snprintf(Tag, sizeof(Tag), "0x%08x", P.RevTag);
            json_t* pPers = json_pack("{s:i, s:b, s:s, s:s, s:s, s:s, s:s}", "Id", P.ProductId, "Approved",
                                      P.Approved, "Version", Version, "Tag", Tag, "Tarvel Pn", P.Tpn,
                                      "Descr Short", P.DescrShort, "Descr Long", P.DescrLong);
            // A failure ends the list here, but the personalities appended so far still go into
            // the record.
            if (pPers == nullptr) {
                printf("HWMV_ERROR: Creating SFP personality object for index %u.\n", i);
                break;
            }
            if (json_array_append_new(pArray, pPers) != 0) {
                printf("HWMV_ERROR: Adding personality to SFP array.\n");
                break;
            }
        }
        if (pArray != nullptr) json_object_set_new(pCage, "Personality", pArray);
    }
    // Vitals do not depend on Hw.SwDefined, so fixed-function modules carry them too.
    if (Hw.DiagnosticsOk) {
        const SfpHwVitals_s& V = pInfo->Vitals;
        json_t* pVitals = json_pack("{s:b, s:b, s:i, s:i, s:i, s:i}", "Warning", V.Warn, "Alarm", V.Alarm,
                                    "Min Deg C", V.TempC.Min, "Max Deg C", V.TempC.Max, "Min Millivolts",
                                    V.VoltmV.Min, "Max Millivolts", V.VoltmV.Max);
        if (pVitals == nullptr || json_object_set_new(pCage, "Vitals", pVitals) != 0)
            printf("HWMV_ERROR: Creating SFP IP vitals.\n");
    }
    return pCage;
}

void cJsonPubVersions::SetNewSfpData(const SfpInfo_s* pInfo) {
    json_t* pCage = BuildSfpRecord(pInfo);
    // Setting an existing key drops the old record and stores the new one. If no record could be
    // built, the old one stays in the tree.
    if (pCage == nullptr || json_object_set_new(pjtRoot, pInfo->CageName, pCage) != 0)
        printf("HWMV_ERROR: Adding SFP Objects.\n");
    Change = true;
}

// CanSend is worked out before the text is rebuilt, so the first call that creates the text does
// not send it; sending starts with the next call. Later changes go out in the same call, because
// the previous text still exists at that point.
void cJsonPubVersions::Publish(teSystemStatus Status) {
    // A socket that could not be bound is not set; the other one still sends.
    const bool CanSend = (pVpSockIpc != nullptr || pVpSockTcp != nullptr) && pjsRoot != nullptr;
    // Any status other than SS_OK counts as a change on every call, so the send count restarts and
    // the limit is not reached. ChangeCount is 8 bits wide and goes from 255 back to 0.
    if (Status != SS_OK || Change) {
        NumberPubsSinceLastChange = 0;
        ChangeCount++;
        if (json_object_set_new(pjtRoot, "ChangeCount", json_integer(ChangeCount)) != 0)
            printf("HWMV_ERROR: Adding change count object.\n");
        FreeString();
        pjsRoot = json_dumps(pjtRoot, 0);
        Change = false;
    }
    if (!CanSend || NumberPubsSinceLastChange >= MAX_PUBS_PER_CHANGE || pjsRoot == nullptr) return;
    bool Failed = false;
    // The topic goes out as the first frame and the document as the second. If the topic frame
    // fails, the || skips the document for that socket, and the other socket is still tried.
    for (zsock_t* pSock : {pVpSockIpc, pVpSockTcp})
        if (pSock != nullptr)
            Failed |= zstr_sendm(pSock, Wire::HardwareManager::VersionsTopic) != 0 ||
                      zstr_send(pSock, pjsRoot) != 0;
    if (Failed) printf("%s:%u JSNHWM ERR: sending JSON version.\n", HWM_SOURCE, __LINE__);
    // Failed sends are counted too, so they use up the repeats like successful ones.
    NumberPubsSinceLastChange++;
}
