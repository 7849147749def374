#pragma once
// Turning an SFP module's pages into its cage record, and approving modules,
// FPGA functions and personalities against the built-in lists.

#include <cstdint>

#include "SfpInfo.h"
#include "SfpVitals.h"

// A field of a paged register area.
struct SfpPagedPtr_s {
    uint8_t PageId;
    uint8_t StartIndex;
    uint8_t NumBytes;
};

constexpr unsigned SFP_PAGE_SIZE = 256;
constexpr unsigned SFP_HALF_PAGE_SIZE = 128;
constexpr uint8_t SFP_PAGE_CONTROLLER = 132;
constexpr uint8_t SFP_PAGE_PROGRAM = 250;

extern const SfpApprHw_s ApprovedSfpsSdiHw[7];
extern const SfpApprHw_s ApprovedSfpsHwMadi[2];
extern const SfpApprFpgaSw_s SfpApprFpgaSw[3];
extern const SfpApprPers_s Personalities[4];
extern const SfpApprPers_s PersEmpty;
extern const SfpApprPers_s PersUnknown;

// All zero, the cage's name, every personality empty.
void ClearSfpInfo(SfpInfo_s* pInfo, const char* pCageName);
void SetNotPresent(SfpInfo_s* pInfo);
void SetPersonalityEmpty(SfpApprPers_s* pPers);
// The first row with the module's vendor name and part number (letter case
// ignored) becomes the hardware record, keeping the module's own revision.
// False when approved.
bool SfpApproveHw(SfpInfo_s* pInfo, const SfpApprHw_s* pList, unsigned ListSize);
// DiagnosticsOk is what the module's approved hardware row says; a module
// whose FPGA has not started clears it only until a known function is read.
void SearchFpgaApprovalList(SfpFpgaFunc_e Function, SfpInfo_s* pInfo, bool DiagnosticsOk);
void ApprovePersonality(SfpApprPers_s* pPers);
// The personality slot the module runs; null when its current-personality
// byte names none of the four (255 when none runs).
const SfpApprPers_s* GetActivePersonality(const SfpInfo_s* pInfo);

uint8_t GetRegDataFromPage(uint8_t Register, uint8_t Mask, const uint8_t* pHalfPage);
const uint8_t* GetPagePointer(const SfpPagedPtr_s* pPtr, const uint8_t* pPage);

void ParseVitals(SfpInfo_s* pInfo, cSfpVitals* pVitals, const uint8_t* pHalfPage);
// True when the page was refused (wrong id or bad content); the record is
// then unchanged.
bool ParseControllerPage(SfpInfo_s* pInfo, const uint8_t* pPage, bool DiagnosticsOk);
bool ParseProgramPage(SfpInfo_s* pInfo, const uint8_t* pPage);

// Whether two records differ in anything the versions message shows.
bool SfpInfoDiffers(const SfpInfo_s* pA, const SfpInfo_s* pB);
