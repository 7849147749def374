// The display manager's state table and its defaults.
#include <cstring>

#include "DispMgr.h"

namespace {
DispMgrGlobal_Context TheContext;
std::string FileRoot;

// Copies at most Size - 1 bytes and always ends the field with a NUL, so a long text is cut, not
// overrun. With Size 10, "0.99" puts four characters at 0 to 3 and the NUL at index 4; a text of
// 12 keeps its first 9. Size must be at least 1, since Size - 1 would wrap on zero, and pText must
// not be null.
void SetText(char* pField, size_t Size, const char* pText) {
    size_t Len = strnlen(pText, Size - 1);
    std::memcpy(pField, pText, Len);
    pField[Len] = '\0';
}
}  // namespace

DispMgrGlobal_Context* gtx = &TheContext;
zmq_pollitem_t SrcItem[SRC_COUNT];

int32_t System_MuteStatus[NUM_MUTE_ENTRIES];
char savedProduct[15];
char savedVersion[10];
char savedSerial[12];
char savedIP[16];
char savedMASK[16];
char savedGTW[16];
char savedDNS[16];
bool savedMetersEnable;
bool metersVisibleFlag;
bool savedMasterEnable;
int32_t MADI_screens;
char MADI_preset[3];
int32_t webSetFlag;
int32_t halvikSetFlag;
bool webConfigDone;
bool startupComplete;
std::string halvikLastSet;
int32_t dispmgrMenuState;
int32_t dx[16];
int32_t dxL[16];
int32_t ipxType;
int32_t ipxAddr[4];
int32_t setipSaved;
int32_t setipValue[FP_SETIP_COUNT][4];
char msgBuffer[256];

// Resets values only: the socket fields of the gtx record, its context and SrcItem are left as
// they are, so open sockets are not lost.
void DispMgr_SetDefaults() {
    for (int32_t& Mute : System_MuteStatus) Mute = MUTE_ON;
    SetText(savedProduct, sizeof(savedProduct), "");
    SetText(savedVersion, sizeof(savedVersion), "0.99");
    SetText(savedSerial, sizeof(savedSerial), "200000");
    SetText(savedIP, sizeof(savedIP), "192.168.1.100");
    SetText(savedMASK, sizeof(savedMASK), "192.168.1.100");
    SetText(savedGTW, sizeof(savedGTW), "192.168.1.100");
    SetText(savedDNS, sizeof(savedDNS), "192.168.1.100");
    savedMetersEnable = false;
    metersVisibleFlag = false;
    savedMasterEnable = false;
    MADI_screens = 0;
    MADI_preset[0] = '\0';
    webSetFlag = 0;
    halvikSetFlag = 0;
    webConfigDone = false;
    startupComplete = false;
    halvikLastSet.clear();
    dispmgrMenuState = FP_MENU_INACTIVE;
    std::memset(dx, 0, sizeof(dx));
    std::memset(dxL, 0, sizeof(dxL));
    ipxType = FP_SETIP_IPADDR;
    std::memset(ipxAddr, 0, sizeof(ipxAddr));
    setipSaved = 0;
    std::memset(setipValue, 0, sizeof(setipValue));
    msgBuffer[0] = '\0';
    gtx->prevPB = 0;
    gtx->saveHoldSoloFlag = false;
    gtx->lastMasterVol = 0;
    gtx->prevPBstatus = 0;
    std::memset(&gtx->Zmq_Meters, 0, sizeof(gtx->Zmq_Meters));
}

// A null root is stored as an empty one, because assigning a null pointer to std::string is
// undefined.
void DispMgr_SetFileRoot(const char* pRoot) { FileRoot = pRoot != nullptr ? pRoot : ""; }

// Joins by plain concatenation without adding a separator: root "/tmp/unit" and path "/sys/a" give
// "/tmp/unit/sys/a". With no root set, the path comes back unchanged.
std::string DispMgr_Path(const char* pUnitPath) {
    if (FileRoot.empty()) return pUnitPath;
    return FileRoot + pUnitPath;
}
