/*
 * Carries the loudness state machine's output to the loudness calculation over one publisher
 * socket. Binding creates the socket and installs an adapter object whose methods forward to the
 * free functions here. Samples leave as a binary message of three frames; programme, commands and
 * configuration leave as a topic and JSON text through SendJson. Nothing is sent while the socket
 * is null.
 */
#include "PublishLoudness.h"

#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Contracts/Wire.h"
#include "ZmqGuard.h"
#include "ZmqUtils.h"

static zsock_t* pLoudnessPubSock = nullptr;

static const char* const LoudModeText[] = {"Continuous", "Manual"};
// Indexed directly by the window type, so the order must follow the enum.
static const char* const LoudWinText[] = {"Momentary", "Short Term", "Custom"};

namespace {
class cLoudnessPublisher final : public iLoudnessPublisher {
public:
    void Data(uint16_t TruePeak, uint64_t Sample) override { PublishLoudnessData(TruePeak, Sample); }
    void ClusterNo(uint32_t Cluster, bool Origin) override { PublishLoudnessClusterNo(Cluster, Origin); }
    void Command(LuCmd_e Cmd, bool Origin) override { PublishLoudnessCommand(Cmd, Origin); }
    void Configuration(const LoudnessConf_s& Conf) override { PublishLoudnessConfiguration(Conf); }
};
// The state machine is given this object's address, so it has to live as long as the program.
cLoudnessPublisher LoudnessPublisher;
}  // namespace

void JsonPublishLoudnessInit(const char* pLlip, zloop_t* pLoop, cDevices* pDevices) {
    UNIT_ASSERT(nullptr != pLlip);
    UNIT_ASSERT(nullptr != pLoop);
    UNIT_ASSERT(nullptr != pDevices);
    // The address comes from the wire constants, not from pLlip, so the endpoint is the same
    // whatever the unit's own address is.
    const std::string Endpoint = std::string("tcp://") + Wire::HardwareManager::LoudnessSampleAddress + ":" +
                                 Wire::Ports::LoudnessSample.pText;
    JsonPublishLoudnessBind(Endpoint.c_str());
}

bool JsonPublishLoudnessBind(const char* pEndpoint) {
    // A second call reuses the socket and binds it to one more endpoint.
    if (pLoudnessPubSock == nullptr) pLoudnessPubSock = ZmqCreatePublisher();
    UNIT_ASSERT(nullptr != pLoudnessPubSock);
    ZmqGuardInstall(pLoudnessPubSock);
    // Done before the bind and not undone if that fails; the state machine then publishes to a
    // socket without subscribers.
    LoudnessSetPublisher(&LoudnessPublisher);
    int Result = zsock_bind(pLoudnessPubSock, "%s", pEndpoint);
    if (Result < 0) {
        printf("%s:%u JSNHWM ERR: Bind failed for socket %s with result %d.\n", "PublishLoudness.cpp",
               __LINE__, pEndpoint, Result);
        return true;
    }
    return false;
}

// The adapter stays installed. zsock_destroy nulls the pointer, and the publish functions test it
// before sending.
void JsonPublishLoudnessCleanup() { zsock_destroy(&pLoudnessPubSock); }

void PublishLoudnessData(uint16_t Peak, uint64_t Sample) {
    if (pLoudnessPubSock == nullptr) return;
    // Shifting puts the low byte first on a host of either byte order: a peak of 0x1234 becomes
    // 0x34, 0x12. The sample below is split the same way into eight bytes.
    uint8_t PeakBytes[2] = {static_cast<uint8_t>(Peak), static_cast<uint8_t>(Peak >> 8)};
    uint8_t SampleBytes[8];
    for (int b = 0; b < 8; b++) SampleBytes[b] = static_cast<uint8_t>(Sample >> (8 * b));
    zmsg_t* pMsg = zmsg_new();
    UNIT_ASSERT(nullptr != pMsg);
    // The frame lengths are part of the wire format; a changed buffer size stops the build here.
    static_assert(sizeof PeakBytes == Wire::LoudnessDspData::TruePeakBytes, "true peak frame");
    static_assert(sizeof SampleBytes == Wire::LoudnessDspData::SampleBytes, "loudness sample frame");
    zmsg_addstr(pMsg, Wire::LoudnessDspData::Topic);
    zmsg_addmem(pMsg, PeakBytes, sizeof PeakBytes);
    zmsg_addmem(pMsg, SampleBytes, sizeof SampleBytes);
    if (zmsg_send(&pMsg, pLoudnessPubSock) != 0) {
        printf("HWM_LU_ER: Failed to send loudness data.\n");
        // zmsg_send takes the message only on success, so after a failure it still has to be
        // destroyed here.
        zmsg_destroy(&pMsg);
    }
}

// Takes over pObject, which may be null after a failed json_pack, and releases it on both paths.
// It does not test the socket, so callers must do that first.
static void SendJson(const char* pTopic, json_t* pObject) {
    char* pText = pObject ? json_dumps(pObject, 0) : nullptr;
    json_decref(pObject);
    if (pText == nullptr) {
        printf("HWM_LU_ER: Unable to build the %s message.\n", pTopic);
        return;
    }
    if (zstr_sendm(pLoudnessPubSock, pTopic) != 0 || zstr_send(pLoudnessPubSock, pText) != 0)
        printf("HWM_LU_ER: Failed to send %s.\n", pTopic);
    free(pText);
}

void PublishLoudnessClusterNo(uint32_t Cluster, bool Origin) {
    if (pLoudnessPubSock == nullptr) return;
    SendJson(Wire::WebServer::LoudnessClusterTopic,
             json_pack("{s:i, s:b}", "ClusterId", static_cast<int>(Cluster), "OriginFromFP", Origin ? 1 : 0));
}

const char* LoudnessCommandText(LuCmd_e Cmd) {
    switch (Cmd) {
        case LU_CMD_STOP:
            return "Stop";
        case LU_CMD_PAUSE:
            return "Pause";
        case LU_CMD_START:
            return "Start";
        case LU_CMD_PLAY:
            return "Play";
        case LU_CMD_RESET:
            return "Reset";
        default:
            return nullptr;
    }
}

void PublishLoudnessCommand(LuCmd_e Cmd, bool Origin) {
    // The state machine sends only the five commands the calculation knows.
    const char* cpCmd = LoudnessCommandText(Cmd);
    // Tested before the socket, so an unknown command is caught even when nothing would be sent.
    UNIT_ASSERT(nullptr != cpCmd);
    if (pLoudnessPubSock == nullptr) return;
    SendJson(Wire::WebServer::LoudnessCmdTopic,
             json_pack("{s:s, s:b}", "Command", cpCmd, "OriginFromFP", Origin ? 1 : 0));
}

void PublishLoudnessConfiguration(const LoudnessConf_s& Conf) {
    if (pLoudnessPubSock == nullptr) return;
    // Only LOUD_MODE_START_STOP is sent as "Manual"; other modes become "Continuous".
    const char* pMode = LoudModeText[Conf.Mode == LOUD_MODE_START_STOP ? 1 : 0];
    // A type above LOUD_WIN_CUSTOM would index past the table, so it is sent as "Momentary".
    const char* pWin = LoudWinText[Conf.WinType <= LOUD_WIN_CUSTOM ? Conf.WinType : 0];
    SendJson(Wire::HardwareManager::LoudnessConfigurationTopic,
             json_pack("{s:s, s:s, s:i, s:i, s:b}", "Mode", pMode, "LoudnessWindow", pWin,
                       "LoudnessWindowTime", static_cast<int>(Conf.LuWinTime), "LraWindow",
                       static_cast<int>(Conf.LraWinTime), "OriginFromFP", Conf.OriginFromFp ? 1 : 0));
}
