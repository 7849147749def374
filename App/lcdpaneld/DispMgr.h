#pragma once
// lcdpaneld: the front panel's display manager. Plain functions over one
// context record (gtx) and the file-scope state below; one thread, one
// zmq_poll loop over its inputs.

#include <Contracts/Wire.h>
#include <jansson.h>
#include <zmq.h>

#include <cstddef>
#include <cstdint>
#include <string>

// ---- poll sources ---------------------------------------------------------
enum { SRC_HB = 0, SRC_PB = 1, SRC_VL = 2, SRC_WB = 3, SRC_METER = 4, SRC_HALVIK = 5, SRC_COUNT = 6 };

// ---- screens and mutes ----------------------------------------------------
enum { MASTER0 = 0, SCREEN1 = 1, SCREEN8 = 8, SCREEN16 = 16 };
enum { MUTE_OFF = 0, MUTE_ON = 1 };
constexpr int NUM_MUTE_ENTRIES = 16;
constexpr int MASTER_MUTE_ENTRY = 15;
// Button numbers besides the screens: the page key, and "nothing to do"
// for a message that was reported and dropped.
constexpr int PB_PAGE_KEY = -1;
constexpr int PB_NONE = -100;

// ---- setup menu -----------------------------------------------------------
enum {
    FP_MENU_INACTIVE = 0,
    FP_MENU_ACTIVE = 1,
    FP_MENU_IP_RESET_PENDING = 2,
    FP_MENU_SET_CONFIG_PENDING = 3,
    FP_MENU_SHOW_VERSION_PENDING = 4,
    FP_MENU_SHOW_IP_PENDING = 5,
    FP_MENU_USB_CONFIGS_PENDING = 6,
    FP_MENU_SEL_DHCP_PENDING = 7,
    FP_MENU_SET_IP_PENDING = 8,
};
enum {
    FP_MENU_SET_CONFIG = 1,
    FP_MENU_SHOW_VERSION = 2,
    FP_MENU_SHOW_IP = 3,
    FP_MENU_IP_RESET = 4,
    FP_MENU_USB_CONFIGS = 5,
    FP_MENU_SEL_DHCP = 6,
    FP_MENU_SET_IP = 7,
    FP_MENU_EXIT_8 = 8,
    FP_MENU_EXIT_16 = 16,
};
enum {
    FP_SETIP_IPTYPE = 1,
    FP_SETIP_ADDR1 = 2,
    FP_SETIP_ADDR2 = 3,
    FP_SETIP_ADDR3 = 4,
    FP_SETIP_ADDR4 = 5,
    FP_SETIP_CANCEL = 6,
    FP_SETIP_SAVE = 7,
    FP_SETIP_EXIT = 8,
};
enum { FP_SETIP_IPADDR = 0, FP_SETIP_MASK = 1, FP_SETIP_GTW = 2, FP_SETIP_DNS = 3, FP_SETIP_COUNT = 4 };
enum { FP_MENU_NO = 1, FP_MENU_YES = 2 };
enum { FP_MENU_DHCP = 1, FP_MENU_STATIC = 2 };
enum {
    BOARD_VELTA = 0,
    BOARD_1,
    BOARD_2,
    BOARD_KORVI,
    BOARD_MIRNO,
    BOARD_TULVA,
    BOARD_KORVI_MADI,
    BOARD_KORVI_IP,
    BOARD_COUNT
};

// ---- records --------------------------------------------------------------
#pragma pack(push, 1)
struct Zmq_Meters_t {
    uint8_t position[16];  // 2 left, 1 right, 3 both, 0 none; entry 15 also 4
    int16_t peak[16];      // hundredths of a dB
    int16_t average[16];
};
#pragma pack(pop)
static_assert(sizeof(Zmq_Meters_t) == 80, "the display meter record is 80 bytes");

constexpr int16_t METER_FLOOR = -9900;
constexpr size_t METER_FRAME_BYTES = 32;
// Meter messages read at most per poll cycle; only the newest is shown.
constexpr int METER_DRAIN_MAX = 64;
// Messages queued on the meter socket before the publisher drops.
constexpr int METER_RCV_HWM = 32;
// Largest control message taken; a longer one is reported and dropped.
constexpr size_t WEB_MESSAGE_MAX = 1 << 20;
// Largest button or knob message taken.
constexpr size_t PANEL_MESSAGE_MAX = 4096;
constexpr size_t HALVIK_BUFFER = 2048;
// How long the start-up notice to the partner gateway and its reply may take.
constexpr int HALVIK_SEND_TIMEOUT_MS = 400;
constexpr int HALVIK_RECV_TIMEOUT_MS = 400;
constexpr int STARTUP_POLL_MS = 1000;
constexpr int DISPATCH_POLL_MS = 2000;
constexpr int HEARTBEAT_PERIOD_MS = 1000;

struct DispMgrGlobal_Context {
    void* context;
    void* DispMgrHB_PubSocket;
    void* DispMgrHB_SubSocket;
    void* DispMgrPB_SubSocket;
    int32_t prevPB;
    bool saveHoldSoloFlag;
    void* DispMgrVL_SubSocket;
    uint8_t lastMasterVol;
    void* DispMgrWB_PubSocket;  // declared, never opened
    void* DispMgrWB_SubSocket;
    void* DispMgrDC_PubSocket;
    void* DispMgr_PubSocket;
    int32_t prevPBstatus;
    void* DispMgrMeter_SubSocket;
    void* DispMgrHalvik_SubSocket;
    void* DispMgrHalvik_ReqSocket;
    Zmq_Meters_t Zmq_Meters;
};

extern DispMgrGlobal_Context* gtx;
extern zmq_pollitem_t SrcItem[SRC_COUNT];

// ---- file-scope state -----------------------------------------------------
extern int32_t System_MuteStatus[NUM_MUTE_ENTRIES];
extern char savedProduct[15];
extern char savedVersion[10];
extern char savedSerial[12];
extern char savedIP[16];
extern char savedMASK[16];
extern char savedGTW[16];
extern char savedDNS[16];
extern bool savedMetersEnable;
extern bool metersVisibleFlag;
extern bool savedMasterEnable;
extern int32_t MADI_screens;
extern char MADI_preset[3];
extern int32_t webSetFlag;
extern int32_t halvikSetFlag;
extern bool webConfigDone;
extern bool startupComplete;
extern std::string halvikLastSet;  // the last forwarded label set, whole
extern int32_t dispmgrMenuState;
extern int32_t dx[16];
extern int32_t dxL[16];
extern int32_t ipxType;
extern int32_t ipxAddr[4];
extern int32_t setipSaved;
extern int32_t setipValue[FP_SETIP_COUNT][4];  // octets of each saved item
extern char msgBuffer[256];

// Defaults of the state table; also clears the context's meter record.
void DispMgr_SetDefaults();

// Unit files (/proc/mounts, /media/usb0, /root/..., /etc/...) resolve under
// this folder when set; tests point it at a scratch folder. Empty: as given.
void DispMgr_SetFileRoot(const char* pRoot);
std::string DispMgr_Path(const char* pUnitPath);

// ---- sockets, frames, heartbeat (DispMgr_ZMQ_Utilities) -------------------
// Endpoint "ipc:///run/shm/zmq/<name>".
std::string DispMgr_Endpoint(const char* pName);
void initDispMgrHeartBeat_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrHeartBeat_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrPushButton_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrPushButton_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrVolume_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrVolume_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrWebServer_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrWebServer_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrDispCntl_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrDispCntl_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrPublishStatus_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrPublishStatus_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrMeter_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrMeter_CTX(DispMgrGlobal_Context* pCtx);
void initDispMgrHalvik_CTX(DispMgrGlobal_Context* pCtx);
void closeDispMgrHalvik_CTX(DispMgrGlobal_Context* pCtx);
void DispMgr_FillPollItems(DispMgrGlobal_Context* pCtx);

// Frame helpers: true on failure. A text is cut to the buffer and always
// terminated; a failed receive leaves it empty.
bool getTopic(void* pSocket, char* pBuffer);
bool getNextFrame(void* pSocket, char* pBuffer, size_t MaxLen);
// The next frame whole (at most MaxLen bytes); true on failure, which
// includes a missing frame ("Missing Frame") and an oversized one.
bool getNextFrameWhole(void* pSocket, std::string* pOut, size_t MaxLen, bool* pTooLong);
// Discards what is left of the current message; the number of frames dropped.
int dropRestOfMessage(void* pSocket);
bool moreFrames(void* pSocket);

void pubDispMgr_HeartBeat();
void sendHalvikEventToWeb(const char* pText);
int getMADImodel();
// A beat when the last one is a second old or more.
void DispMgr_HeartBeatIfDue();
int64_t DispMgr_NowMs();
int64_t DispMgr_LastBeatMs();

// ---- dispatcher (DispMgr_Dispatcher) --------------------------------------
int DispMgr_Main();
bool DispMgr_Startup();
// Endless; returns the index of the source whose reader failed.
int DispMgr_Dispatcher();
// One poll cycle of the dispatcher; true when a reader failed (its index in *pFailed).
bool DispMgr_DispatchOnce(int TimeoutMs, int* pFailed);
void DispMgr_HalvikLink();
void DispMgr_HandleButton(int Button, bool Hold);
// The first complete web configuration: the start-up notice to the gateway.
void DispMgr_SendStartupDone();

// ---- channel screens (DispMgr_Screens) ------------------------------------
int lastScreen();
// Button number of a 0-based push-button position, PB_NONE when it is
// outside the screens.
int DispMgr_ButtonOfPosition(long long Position);
// The mute entry a screen stands for (may be negative).
int DispMgr_EntryOfScreen(int Screen);
bool subDispMgr_HB_Status();
bool subDispMgr_PB_Status(int* pButton, bool* pHold);
bool subDispMgr_VL_Status();
// *pFresh is set when a new meter record was read.
bool subDispMgr_Meter_Status(bool* pFresh);
bool subDispMgr_WB_Status();
bool DispMgr_ApplyControl(const char* pTopic, const std::string& Text);
void processSysInfo(json_t* pElement);
void processAssignQORPort(json_t* pElement);
void placeSourceString(json_t* pElement, const char* pAssign, char* pLine, size_t LineSize);
void pubPushButton(int Button);
void pubMasterMuteStatus();
void setMeters(bool On);
void pubClearDisp(int Screen);
void pubTextToCntl(int Screen, const char* pLine1, const char* pLine2);
void pubWordsToCntl(const char* pLine1, const char* pLine2);
void pubMuteEvent(int Screen, int Mute);
void pubDispMgr_Meter_Status();
void pubDispMgr_Master_Status(uint8_t Volume);
void pubDispMgr_Dim_Status();
void DispMgr_RefreshMaster();

// ---- setup menu (DispMgr_Menu) --------------------------------------------
void pubMenuButton(int Button);
void subDispMgr_IPknob();
int verifyUSB();
bool DispMgr_UsbMounted();
void pubPresetEvent();
void pubShowCurrVersionEvent();
void pubShowIpEvent();
void pubMenuItem(int Item, int Choice);

// ---- network files (DispMgr_NetFiles) -------------------------------------
// Strict dotted quad: four decimal octets 0..255, no signs, blanks or
// leading zeros; true when valid, the octets in pOctets when given.
bool DispMgr_ValidAddress(const char* pText, int* pOctets = nullptr);
// The octets of a set-IP item (FP_SETIP_IPADDR ..): each 0..255, a usable
// address (not 0.0.0.0 or 255.255.255.255), for the mask a contiguous one.
bool DispMgr_ValidOctets(int Item, const int32_t* pOctets);
// Writes a file whole: a fresh temporary file beside it, then renamed over
// it. True on failure (errno kept), the target untouched then.
bool DispMgr_WriteFileAtomic(const std::string& Path, const std::string& Text);
// Builds the two working copies from the prefix files and the items given
// (Items[n] null: left out) and writes them whole. True on failure.
bool DispMgr_WriteWorkingCopies(const int32_t Items[FP_SETIP_COUNT][4], const bool Present[FP_SETIP_COUNT]);
// Copies the working copies over the system's network files. True on failure.
bool DispMgr_InstallNetworkFiles();
