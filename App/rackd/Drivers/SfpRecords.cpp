/*
 * Decodes raw SFP register pages into an SfpInfo_s and fills in names and approval from the
 * constant tables below. ClearSfpInfo starts a record, SfpApproveHw swaps the module's vendor
 * strings for a table row, and that row's DiagnosticsOk is then handed to ParseControllerPage.
 * Both page parsers check everything they can refuse before they write. ParseVitals works through
 * a cSfpVitals that the caller keeps between calls, because the extremes gather there.
 * SfpInfoDiffers compares two records for changes.
 */
#include "SfpRecords.h"

#include <Platform/UnitAssert.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "NetworkUtils.h"
#include "Utilities.h"

// {Approved, IgnoreCarrierDetect, SwDefined, DiagnosticsOk, Tpn, vendor, vendor part, Rev, short, long}
const SfpApprHw_s ApprovedSfpsSdiHw[7] = {
    {true, true, true, true, "210401", "EMBRIONIX", "EB22LC2B-SN", "", "Software-Defined",
     "Software-defined, non-MSA, SDI host"},
    {true, false, false, true, "210402", "EMBRIONIX", "EB30HD1R-LNR-AL", "", "SDI",
     "3G/HD/SD/ASI coax video, single Rx, long reach, non-MSA, HD-BNC, reclocked with active loopback"},
    {true, false, false, true, "210403", "EMBRIONIX", "EB30HD1R-LN-AL", "", "SDI",
     "3G/HD/SD/ASI coax video, single Rx, long reach, non-MSA, HD-BNC, active loopback"},
    {true, false, false, true, "210404", "EMBRIONIX", "EB30HDRT-LN", "", "SDI",
     "3G/HD/SD/ASI coax video, Tx/Rx, long reach, non-MSA, HD-BNC"},
    {true, true, false, true, "210405", "GENNUM", "GO2917-CM", "", "SDI",
     "3G/HD/SD-SDI/ASI fiber transceiver, single-mode, LC connector"},
    {true, true, true, true, "210406", "EMBRIONIX", "EB22LCSD-SM", "", "Software-Defined",
     "Software-defined, MSA, SDI host"},
    {true, true, false, false, "210407", "EMBRIONIX", "22LC1R-SN0202-02", "", "SMPTE-2022-6",
     "SMPTE-2022-6 de/encapsulator, 10GBASE-LR, single Rx, non-MSA, SDI host"},
};

const SfpApprHw_s ApprovedSfpsHwMadi[2] = {
    {true, false, false, true, "210411", "FINISAR CORP.", "FTLF1323P1BTR", "", "MADI Optical",
     "MADI, MSA, Single-mode Fiber, 1310 nm, Tx/Rx, LC Connector"},
    {true, false, false, false, "210412", "AVAGO", "HFBR-57E0ALZ", "", "MADI Optical",
     "MADI, MSA, Multi-mode Fiber, 1300 nm, Tx/Rx, LC Connector"},
};

// Other functions, such as SFP_FPGA_NAT, have no row and take the unknown path in
// SearchFpgaApprovalList.
const SfpApprFpgaSw_s SfpApprFpgaSw[3] = {
    {SFP_FPGA_2110_DECAP, true, "210421", "SMPTE-2110-NMOS",
     "SMPTE-2110-NMOS de-encapsulator, 10GBASE-LR, single Rx, MSA, SDI host"},
    {SFP_FPGA_2022_6_DECAP, true, "210422", "SMPTE-2022-6",
     "SMPTE-2022-6 de-encapsulator, 10GBASE-LR, single Rx, non-MSA, SDI host"},
    {SFP_FPGA_2022_7_DECAP, true, "210423", "SMPTE-2022-6/7",
     "SMPTE-2022-6/7 de-encapsulator, 10GBASE-LR, single Rx, non-MSA, SDI host"},
};

// The three zeros stand where the revision goes; ApprovePersonality puts the module's own values
// back over them. The two 2110 ids share their texts and differ in Tpn.
const SfpApprPers_s Personalities[4] = {
    {SFP_PROD_2022_6, true, 0, 0, 0, "210431", "SMPTE-2022-6", "SMPTE-2022-6 decap, 1-channel"},
    {SFP_PROD_2022_7, true, 0, 0, 0, "210432", "SMPTE-2022-6/7", "SMPTE-2022-6/7 decap, 2-channel"},
    {SFP_PROD_2110_NMOS, true, 0, 0, 0, "210433", "SMPTE-2110-NMOS", "SMPTE-2110-NMOS, 1-channel"},
    {SFP_PROD_2110_NMOS_NEW, true, 0, 0, 0, "210434", "SMPTE-2110-NMOS", "SMPTE-2110-NMOS, 1-channel"},
};

const SfpApprPers_s PersEmpty = {SFP_PROD_TARVEL_EMPTY, false, 0, 0, 0, "", "Empty", "Empty"};
const SfpApprPers_s PersUnknown = {SFP_PROD_TARVEL_EMPTY, false, 0, 0, 0, "", "Unknown", "Unknown"};

// Diagnostic registers of the half page.
static constexpr uint8_t SFP_TEMP_MSB = 0x60;
static constexpr uint8_t SFP_TEMP_LSB = 0x61;
static constexpr uint8_t SFP_VCC_MSB = 0x62;
static constexpr uint8_t SFP_VCC_LSB = 0x63;
static constexpr uint8_t SFP_ALARM_FLAGS = 0x70;
static constexpr uint8_t SFP_WARNING_FLAGS = 0x74;

// A page carries its own id in its last byte, so this one entry serves both parsers.
static const SfpPagedPtr_s SfpPageCheck = {0, 255, 1};
static const SfpPagedPtr_s SfpFpgaFunction = {SFP_PAGE_CONTROLLER, 131, 1};
static const SfpPagedPtr_s SfpIpMac = {SFP_PAGE_CONTROLLER, 133, 6};
static const SfpPagedPtr_s SfpIpAddressCurrent = {SFP_PAGE_CONTROLLER, 139, 4};
static const SfpPagedPtr_s SfpIpNetmaskCurrent = {SFP_PAGE_CONTROLLER, 143, 4};
static const SfpPagedPtr_s SfpIpGatewayCurrent = {SFP_PAGE_CONTROLLER, 147, 4};
// Seventeen bytes, 163 to 179, right up to the DHCP byte at 180.
static const SfpPagedPtr_s SfpIpHostName = {SFP_PAGE_CONTROLLER, 163, 17};
static const SfpPagedPtr_s SfpDhcp = {SFP_PAGE_CONTROLLER, 180, 1};
static const SfpPagedPtr_s SfpCurPersIndex = {SFP_PAGE_PROGRAM, 130, 1};
// The slots start 11 bytes apart and the first 7 bytes of each are read: product id, major, minor
// and a four-byte tag.
static const SfpPagedPtr_s SfpPers[SFP_NUM_PERSONALITIES] = {{SFP_PAGE_PROGRAM, 136, 7},
                                                             {SFP_PAGE_PROGRAM, 147, 7},
                                                             {SFP_PAGE_PROGRAM, 158, 7},
                                                             {SFP_PAGE_PROGRAM, 169, 7}};

// Cuts the text to Size - 1 characters and always terminates it. The fixed format keeps a percent
// sign in module text from being taken as a conversion. The two buffers must not overlap, and
// pFrom must be terminated.
static void CopyText(char* pTo, size_t Size, const char* pFrom) { snprintf(pTo, Size, "%s", pFrom); }

void SetPersonalityEmpty(SfpApprPers_s* pPers) { *pPers = PersEmpty; }

// The record is wiped before the name is copied, so pCageName must not point into the same record.
// The personalities need their own step because an empty one carries the text Empty, not just
// zeros.
void ClearSfpInfo(SfpInfo_s* pInfo, const char* pCageName) {
    *pInfo = SfpInfo_s{};
    CopyText(pInfo->CageName, sizeof(pInfo->CageName), pCageName);
    for (SfpApprPers_s& P : pInfo->Pers) SetPersonalityEmpty(&P);
}

// Touches the presence flag and the two hardware descriptions only; the other fields keep what
// they held, and ClearSfpInfo is the call that wipes them.
void SetNotPresent(SfpInfo_s* pInfo) {
    pInfo->Present = false;
    CopyText(pInfo->Hw.DescrShort, sizeof(pInfo->Hw.DescrShort), "Empty");
    CopyText(pInfo->Hw.DescrLong, sizeof(pInfo->Hw.DescrLong), "Empty");
}

// The whole strings must match apart from case, so a vendor name with padding left on its end
// finds no row. Without a match the vendor name and part number stay as read, for the log and the
// record. A ListSize of 0 takes that path as well.
bool SfpApproveHw(SfpInfo_s* pInfo, const SfpApprHw_s* pList, unsigned ListSize) {
    for (unsigned i = 0; i < ListSize; i++) {
        if (strcasecmp(pList[i].VendorName, pInfo->Hw.VendorName) != 0 ||
            strcasecmp(pList[i].Vpn, pInfo->Hw.Vpn) != 0)
            continue;
        // The revision is saved first because the row assignment overwrites the whole hardware
        // record, and the rows carry an empty revision.
        char Rev[SFP_REV_SIZE];
        CopyText(Rev, sizeof(Rev), pInfo->Hw.Rev);
        pInfo->Hw = pList[i];
        CopyText(pInfo->Hw.Rev, sizeof(pInfo->Hw.Rev), Rev);
        return false;
    }
    pInfo->Hw.Approved = false;
    CopyText(pInfo->Hw.DescrShort, sizeof(pInfo->Hw.DescrShort), "Unknown");
    CopyText(pInfo->Hw.DescrLong, sizeof(pInfo->Hw.DescrLong), "Unknown");
    printf("SFP_ERROR : Sfp Cage %s has an unknown module installed.\n", pInfo->CageName);
    printf("SFP_ERROR : Vendor Name: %s\n", pInfo->Hw.VendorName);
    printf("SFP_ERROR : Vendor P/N : %s\n", pInfo->Hw.Vpn);
    return true;
}

// Writes Hw.DiagnosticsOk as well as FpgaSw. The caller has to pass the value from the approved
// row, not the one now in the record, because an earlier call may have cleared that one.
void SearchFpgaApprovalList(SfpFpgaFunc_e Function, SfpInfo_s* pInfo, bool DiagnosticsOk) {
    for (const SfpApprFpgaSw_s& Sw : SfpApprFpgaSw) {
        if (Sw.FpgaFunction != Function) continue;
        pInfo->FpgaSw = Sw;
        pInfo->Hw.DiagnosticsOk = DiagnosticsOk;
        return;
    }
    // Booting or not approved: no diagnostics until a known function runs.
    // The code shown stays the last one the list knew.
    const SfpFpgaFunc_e Previous = pInfo->FpgaSw.FpgaFunction;
    pInfo->FpgaSw = SfpApprFpgaSw_s{};
    // Going from function 4 to 0 while booting therefore leaves 4 in the record, with unknown
    // texts and Approved false.
    pInfo->FpgaSw.FpgaFunction = Previous;
    CopyText(pInfo->FpgaSw.Tpn, sizeof(pInfo->FpgaSw.Tpn), "N/A");
    CopyText(pInfo->FpgaSw.DescrShort, sizeof(pInfo->FpgaSw.DescrShort), "Unknown");
    CopyText(pInfo->FpgaSw.DescrLong, sizeof(pInfo->FpgaSw.DescrLong), "Unknown");
    pInfo->FpgaSw.Approved = false;
    pInfo->Hw.DiagnosticsOk = false;
}

// Looks up the product id already stored in *pPers and replaces the record with the matching row,
// or with PersUnknown. A copy of the input is taken first, since the assignment would lose the
// module's id and revision: id 9 with revision 1.2 becomes the SMPTE-2022-6/7 row with 9, 1 and 2
// put back.
void ApprovePersonality(SfpApprPers_s* pPers) {
    const SfpApprPers_s Module = *pPers;
    const SfpApprPers_s* pFound = &PersUnknown;
    for (const SfpApprPers_s& P : Personalities)
        if (P.ProductId == Module.ProductId) {
            pFound = &P;
            break;
        }
    *pPers = *pFound;
    pPers->ProductId = Module.ProductId;
    pPers->RevMajor = Module.RevMajor;
    pPers->RevMinor = Module.RevMinor;
    pPers->RevTag = Module.RevTag;
}

// Index 2 gives the third slot; 4 to 16 and 255 are valid reports from a module but give null, so
// callers must test the result.
const SfpApprPers_s* GetActivePersonality(const SfpInfo_s* pInfo) {
    if (pInfo->ActivePersIndex >= SFP_NUM_PERSONALITIES) return nullptr;
    return &pInfo->Pers[pInfo->ActivePersIndex];
}

// Register is an offset into the 128-byte half page, and the mask leaves the kept bits in place
// without shifting them.
uint8_t GetRegDataFromPage(uint8_t Register, uint8_t Mask, const uint8_t* pHalfPage) {
    UNIT_ASSERT(Register < SFP_HALF_PAGE_SIZE);
    return pHalfPage[Register] & Mask;
}

// StartIndex counts from the start of the full 256-byte page, so an upper half on its own must not
// be passed. The sum is wider than a byte: the id field's 255 + 1 gives 256 and passes instead of
// wrapping to 0. PageId is not looked at here; the parsers check the page themselves.
const uint8_t* GetPagePointer(const SfpPagedPtr_s* pPtr, const uint8_t* pPage) {
    UNIT_ASSERT(static_cast<unsigned>(pPtr->StartIndex) + pPtr->NumBytes <= SFP_PAGE_SIZE);
    return pPage + pPtr->StartIndex;
}

// The half page must hold at least the registers up to 0x74. Both readings come high byte first.
void ParseVitals(SfpInfo_s* pInfo, cSfpVitals* pVitals, const uint8_t* pHalfPage) {
    const uint16_t TempRaw = static_cast<uint16_t>(GetRegDataFromPage(SFP_TEMP_MSB, 0xFF, pHalfPage) << 8 |
                                                   GetRegDataFromPage(SFP_TEMP_LSB, 0xFF, pHalfPage));
    const uint16_t VccRaw = static_cast<uint16_t>(GetRegDataFromPage(SFP_VCC_MSB, 0xFF, pHalfPage) << 8 |
                                                  GetRegDataFromPage(SFP_VCC_LSB, 0xFF, pHalfPage));
    // The raw value is signed, in steps of 1/256 degree. 0x1980 is 6528, which gives 25.5; 0xFF80
    // has to pass through int16_t to become -128 and give -0.5 instead of 255.5.
    const float TempC = static_cast<float>(static_cast<int16_t>(TempRaw)) / 256.0f;
    // The supply is unsigned, in steps of 100 microvolts: 33000 gives 3.3 V.
    const float Volts = static_cast<float>(VccRaw) * 100.0f / 1000000.0f;
    pVitals->UpdateVitals(TempC, Volts);
    pVitals->UpdateFlags(GetRegDataFromPage(SFP_WARNING_FLAGS, 0xF0, pHalfPage),
                         GetRegDataFromPage(SFP_ALARM_FLAGS, 0xF0, pHalfPage));
    // Comes last, because GetVitals derives Warn and Alarm from the flags just stored and copies
    // the whole set out.
    pVitals->GetVitals(&pInfo->Vitals);
}

// The page id and the netmask are the only grounds for refusal, and both are tested before the
// first write to the record.
bool ParseControllerPage(SfpInfo_s* pInfo, const uint8_t* pPage, bool DiagnosticsOk) {
    const uint8_t Id = *GetPagePointer(&SfpPageCheck, pPage);
    if (Id != SFP_PAGE_CONTROLLER) {
        printf("SFP_ERROR : Wrong page indicated in ParseControllerPage(): 0x%02x.\n", Id);
        return true;
    }
    // Room for the longest dotted address, 15 characters, and the terminator. The mask is checked
    // as text because NetmaskIsValid takes a string.
    char Mask[16];
    CreateIpStringFromBytes(Mask, GetPagePointer(&SfpIpNetmaskCurrent, pPage));
    if (!NetmaskIsValid(Mask)) {
        printf("SFP_ERROR : Invalid netmask: %s\n", Mask);
        return true;
    }
    // Starts from zero so that nothing of an earlier page survives in the network status.
    pInfo->IpStatus = IpStatusBinary_s{};
    memcpy(pInfo->IpStatus.Netmask, GetPagePointer(&SfpIpNetmaskCurrent, pPage), 4);
    // The byte is cast unchecked; a value without a name in the enum simply matches no row. This
    // call also changes Hw, so it has to stay after the checks.
    SearchFpgaApprovalList(static_cast<SfpFpgaFunc_e>(*GetPagePointer(&SfpFpgaFunction, pPage)), pInfo,
                           DiagnosticsOk);
    memcpy(pInfo->IpStatus.MacAddress, GetPagePointer(&SfpIpMac, pPage), 6);
    memcpy(pInfo->IpStatus.IpAddress, GetPagePointer(&SfpIpAddressCurrent, pPage), 4);
    memcpy(pInfo->IpStatus.Gateway, GetPagePointer(&SfpIpGatewayCurrent, pPage), 4);
    // The field fills the name buffer; the terminator stays inside it, so the
    // name keeps at most 16 characters.
    char Name[SFP_NAME_SIZE + 1] = {};
    memcpy(Name, GetPagePointer(&SfpIpHostName, pPage), SfpIpHostName.NumBytes);
    CopyText(pInfo->IpStatus.Name, sizeof(pInfo->IpStatus.Name), DataToString(Name, sizeof(Name) - 1));
    const uint8_t Dhcp = *GetPagePointer(&SfpDhcp, pPage);
    pInfo->IpStatus.UsingDhcp = (Dhcp & 0x80) != 0;
    // Bit 7 says DHCP is in use; success also needs bit 6 set and bit 5 clear. 0xC0 gives both
    // flags, 0xE0 gives use without success, and 0x40 gives neither.
    pInfo->IpStatus.DhcpSuccess = pInfo->IpStatus.UsingDhcp && (Dhcp & 0x60) == 0x40;
    return false;
}

static bool ProductIdIsValid(uint8_t Id) { return Id <= SFP_PROD_BOGUS_LIMIT || Id == SFP_PROD_EMBRIO_EMPTY; }

// Works in two passes, first validating the four slots and the current index, then storing, so one
// bad byte refuses the page without leaving a half-updated set of personalities.
bool ParseProgramPage(SfpInfo_s* pInfo, const uint8_t* pPage) {
    const uint8_t Id = *GetPagePointer(&SfpPageCheck, pPage);
    if (Id != SFP_PAGE_PROGRAM) {
        printf("SFP_ERROR : Wrong page indicated in ParseProgramPage(): 0x%02x.\n", Id);
        return true;
    }
    // A bad slot is noted but the loop goes on, so the log names each of them before the page is
    // refused.
    bool AllValid = true;
    for (unsigned Slot = 0; Slot < SFP_NUM_PERSONALITIES; Slot++) {
        const uint8_t Product = GetPagePointer(&SfpPers[Slot], pPage)[0];
        if (!ProductIdIsValid(Product)) {
            printf("SFP_ERROR : INVALID Element ID: %02x for index %d\n", Product, Slot);
            AllValid = false;
        }
    }
    const uint8_t Current = *GetPagePointer(&SfpCurPersIndex, pPage);
    if (!ProductIdIsValid(Current)) {
        // The index byte is logged as number 4, the one after slots 0 to 3.
        printf("SFP_ERROR : INVALID Element ID: %02x for index %d\n", Current, 4);
        return true;
    }
    if (!AllValid) return true;
    for (unsigned Slot = 0; Slot < SFP_NUM_PERSONALITIES; Slot++) {
        const uint8_t* pSlot = GetPagePointer(&SfpPers[Slot], pPage);
        SfpApprPers_s* pPers = &pInfo->Pers[Slot];
        // A slot reported as 255 is stored as PersEmpty, whose product id is 0, so 255 does not
        // reach the record's slots.
        if (pSlot[0] == SFP_PROD_EMBRIO_EMPTY) {
            SetPersonalityEmpty(pPers);
            continue;
        }
        pPers->ProductId = static_cast<SfpProductIds_e>(pSlot[0]);
        pPers->RevMajor = pSlot[1];
        pPers->RevMinor = pSlot[2];
        // High byte first: 1, 2, 3, 4 becomes 0x01020304. The casts come before the shifts because
        // a byte of 0x80 or more shifted by 24 would not fit a signed int.
        pPers->RevTag = static_cast<uint32_t>(pSlot[3]) << 24 | static_cast<uint32_t>(pSlot[4]) << 16 |
                        static_cast<uint32_t>(pSlot[5]) << 8 | pSlot[6];
        pPers->Approved = false;
        // Needs the id and revision stored above; it looks up the one and preserves both.
        ApprovePersonality(pPers);
    }
    // Kept as the module reports it, 255 included: it is published;
    // GetActivePersonality turns it into a slot.
    pInfo->ActivePersIndex = Current;
    return false;
}

// The extremes count too, so a new maximum is a difference even when the current value is back
// where it was.
static bool SameTracker(const cMinMaxCur& A, const cMinMaxCur& B) {
    return A.Min == B.Min && A.Max == B.Max && A.Cur == B.Cur;
}

// Text is compared up to its terminator and not with memcmp over the struct, because padding and
// leftovers behind a shorter string can differ between equal records.
static bool SameHw(const SfpApprHw_s& A, const SfpApprHw_s& B) {
    return A.Approved == B.Approved && A.IgnoreCarrierDetect == B.IgnoreCarrierDetect &&
           A.SwDefined == B.SwDefined && A.DiagnosticsOk == B.DiagnosticsOk && strcmp(A.Tpn, B.Tpn) == 0 &&
           strcmp(A.VendorName, B.VendorName) == 0 && strcmp(A.Vpn, B.Vpn) == 0 &&
           strcmp(A.Rev, B.Rev) == 0 && strcmp(A.DescrShort, B.DescrShort) == 0 &&
           strcmp(A.DescrLong, B.DescrLong) == 0;
}

static bool SamePers(const SfpApprPers_s& A, const SfpApprPers_s& B) {
    return A.ProductId == B.ProductId && A.Approved == B.Approved && A.RevMajor == B.RevMajor &&
           A.RevMinor == B.RevMinor && A.RevTag == B.RevTag && strcmp(A.Tpn, B.Tpn) == 0 &&
           strcmp(A.DescrShort, B.DescrShort) == 0 && strcmp(A.DescrLong, B.DescrLong) == 0;
}

// Both records must have terminated strings. The address fields are raw bytes that may contain
// zeros, hence memcmp for those.
bool SfpInfoDiffers(const SfpInfo_s* pA, const SfpInfo_s* pB) {
    const IpStatusBinary_s& IA = pA->IpStatus;
    const IpStatusBinary_s& IB = pB->IpStatus;
    bool Same = strcmp(pA->CageName, pB->CageName) == 0 && pA->Present == pB->Present &&
                pA->ActivePersIndex == pB->ActivePersIndex && SameHw(pA->Hw, pB->Hw) &&
                pA->Vitals.Warn == pB->Vitals.Warn && pA->Vitals.Alarm == pB->Vitals.Alarm &&
                pA->Vitals.WarnFlags == pB->Vitals.WarnFlags &&
                pA->Vitals.AlarmFlags == pB->Vitals.AlarmFlags &&
                SameTracker(pA->Vitals.TempC, pB->Vitals.TempC) &&
                SameTracker(pA->Vitals.VoltmV, pB->Vitals.VoltmV) && strcmp(IA.Name, IB.Name) == 0 &&
                memcmp(IA.MacAddress, IB.MacAddress, 6) == 0 && memcmp(IA.IpAddress, IB.IpAddress, 4) == 0 &&
                memcmp(IA.Netmask, IB.Netmask, 4) == 0 && memcmp(IA.Gateway, IB.Gateway, 4) == 0 &&
                memcmp(IA.Dns, IB.Dns, 4) == 0 && IA.UsingDhcp == IB.UsingDhcp &&
                IA.DhcpSuccess == IB.DhcpSuccess && pA->FpgaSw.FpgaFunction == pB->FpgaSw.FpgaFunction &&
                pA->FpgaSw.Approved == pB->FpgaSw.Approved && strcmp(pA->FpgaSw.Tpn, pB->FpgaSw.Tpn) == 0 &&
                strcmp(pA->FpgaSw.DescrShort, pB->FpgaSw.DescrShort) == 0 &&
                strcmp(pA->FpgaSw.DescrLong, pB->FpgaSw.DescrLong) == 0;
    // Runs only while no difference has been found, and stops at the first slot that differs.
    for (unsigned i = 0; Same && i < SFP_NUM_PERSONALITIES; i++) Same = SamePers(pA->Pers[i], pB->Pers[i]);
    return !Same;
}
