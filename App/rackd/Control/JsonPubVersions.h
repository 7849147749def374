#pragma once
// The "Versions" document: the unit's board, FPGA and program versions and
// one record per SFP cage, changed in place and sent once a second while it
// is new (or every second while the unit is not "Ok").

#include <czmq.h>
#include <jansson.h>

#include <cstdint>

#include "SfpInfo.h"
#include "ZmqUtils.h"

struct JPV_Versions_s {
    uint8_t MainMajor;
    uint8_t MainMinor;
    bool FrontPanelHeightIs1Ru;
    uint8_t FrontPanelMajor;
    uint8_t FrontPanelMinor;
    uint8_t FrontPanelLcd;
    uint8_t FpgaMajor;
    uint8_t FpgaMinor;
    uint8_t AoipType;
    uint8_t AoipVersion;
    const char* HwmVersion;
};

struct IpStatusString_s {
    char Name[17];
    char MacAddress[18];
    char IpAddress[16];
    char Netmask[16];
    char Gateway[16];
    char Dns[16];
    bool UsingDhcp;
    bool DhcpSuccess;
};

extern const char* const HWM_VERSION;

class cJsonPubVersions {
public:
    static cJsonPubVersions* GetInstance();
    static void DeleteInstance();

    void SetSocketIpc(zsock_t* pSock);
    void SetSocketTcp(zsock_t* pSock);
    void MainSet(const JPV_Versions_s* pNewMain);
    void SetNewSfpData(const SfpInfo_s* pInfo);
    void Publish(teSystemStatus Status);
    void FreeString();
    // The document as it stands (borrowed), for the tests.
    const json_t* Document() const { return pjtRoot; }

    bool Change;
    zsock_t* pVpSockIpc;
    zsock_t* pVpSockTcp;
    json_t* pjtRoot;
    char* pjsRoot;
    const JPV_Versions_s* pMain;
    uint8_t NumberPubsSinceLastChange;
    IpStatusString_s IpStatString;
    uint8_t ChangeCount;

private:
    cJsonPubVersions();
    ~cJsonPubVersions();
    json_t* BuildSfpRecord(const SfpInfo_s* pInfo);
    static cJsonPubVersions* pInstance;
};
