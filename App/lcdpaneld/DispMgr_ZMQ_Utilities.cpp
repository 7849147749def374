// Sockets of the display manager, the frame helpers, the heartbeat, the
// partner event and the model strap.
#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DispMgr.h"
#include "ZmqPublisher.h"

namespace {
const char* const IPC_FOLDER = Wire::Messaging::IpcFolder;

// Zero linger makes zmq_close discard messages that are still queued. With an unlimited linger,
// terminating the context could block on a peer that never reads them. The assert also serves as
// the creation check for NewSocket and NewPublisher, which pass their result straight in.
void NoLinger(void* pSocket) {
    UNIT_ASSERT(pSocket != nullptr);
    int Linger = 0;
    zmq_setsockopt(pSocket, ZMQ_LINGER, &Linger, sizeof(Linger));
}

void* NewSocket(DispMgrGlobal_Context* pCtx, int Type) {
    void* pSocket = zmq_socket(pCtx->context, Type);
    NoLinger(pSocket);
    return pSocket;
}

void* NewPublisher(DispMgrGlobal_Context* pCtx) {
    void* pSocket = ZmqCreatePublisher(pCtx->context);
    NoLinger(pSocket);
    return pSocket;
}

// pFailLine is used as a printf format, so it must hold exactly one %d and one %s, in that order.
// For ipc a connect can succeed before the other side has bound, so success here does not prove
// that a peer is running. The line is flushed before the assert so that the reason is already
// written if the assert ends the process.
void Connect(void* pSocket, const char* pName, const char* pFailLine) {
    int Result = zmq_connect(pSocket, DispMgr_Endpoint(pName).c_str());
    if (Result != 0) {
        std::printf(pFailLine, Result, zmq_strerror(errno));
        std::fflush(stdout);
    }
    UNIT_ASSERT(Result == 0);
}

// Counterpart of Connect for endpoints this process owns; pFailLine follows the same %d then %s
// rule.
void Bind(void* pSocket, const char* pName, const char* pFailLine) {
    int Result = zmq_bind(pSocket, DispMgr_Endpoint(pName).c_str());
    if (Result != 0) {
        std::printf(pFailLine, Result, zmq_strerror(errno));
        std::fflush(stdout);
    }
    UNIT_ASSERT(Result == 0);
}

// Topics are matched as prefixes of the first frame, and the length leaves out the NUL.
// Subscriptions on one socket add up: a message passes when it matches at least one of them.
void Subscribe(void* pSocket, const char* pTopic) {
    int Result = zmq_setsockopt(pSocket, ZMQ_SUBSCRIBE, pTopic, std::strlen(pTopic));
    UNIT_ASSERT(Result == 0);
}

// Takes the record's field by reference so that it can be nulled after the close. A second close
// of the same field then meets the assert instead of handing a stale pointer to ZeroMQ.
void CloseSocket(void*& pSocket) {
    UNIT_ASSERT(pSocket != nullptr);
    zmq_close(pSocket);
    pSocket = nullptr;
}

void CheckRecord(DispMgrGlobal_Context* pCtx) {
    UNIT_ASSERT(pCtx != nullptr);
    UNIT_ASSERT(pCtx->context != nullptr);
}

// Time of the latest heartbeat attempt on the DispMgr_NowMs clock. Starting at 0 makes the first
// due check send as soon as that clock has reached one period.
int64_t LastBeatMs = 0;
}  // namespace

std::string DispMgr_Endpoint(const char* pName) { return std::string("ipc://") + IPC_FOLDER + "/" + pName; }

// Both heartbeat sockets connect, so their endpoints have to be bound by the peers. One sends the
// beat, the other listens for the system status topic. CheckRecord requires the context to exist
// before this or another init function runs.
void initDispMgrHeartBeat_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrHB_PubSocket = NewPublisher(pCtx);
    Connect(pCtx->DispMgrHB_PubSocket, Wire::DisplayManager::HeartbeatName,
            "DispMgr HB PUB connect failed %d %s\n");
    pCtx->DispMgrHB_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    Connect(pCtx->DispMgrHB_SubSocket, Wire::DisplayManager::MonitorStatusName,
            "DispMgr HB AOK connect failed %d %s\n");
    Subscribe(pCtx->DispMgrHB_SubSocket, Wire::Messaging::SysStatusTopic);
}

void closeDispMgrHeartBeat_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrHB_PubSocket);
    CloseSocket(pCtx->DispMgrHB_SubSocket);
}

void initDispMgrPushButton_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrPB_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    Connect(pCtx->DispMgrPB_SubSocket, Wire::DisplayManager::PushButtonName,
            "DispMgr PB SUB connect failed %d %s\n");
    Subscribe(pCtx->DispMgrPB_SubSocket, Wire::DisplayManager::PotTopic);
    Subscribe(pCtx->DispMgrPB_SubSocket, Wire::DisplayManager::PageTopic);
}

void closeDispMgrPushButton_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrPB_SubSocket);
}

void initDispMgrVolume_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrVL_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    Connect(pCtx->DispMgrVL_SubSocket, Wire::DisplayManager::VolumeName,
            "DispMgr Volume SUB connect failed %d %s\n");
    Subscribe(pCtx->DispMgrVL_SubSocket, Wire::DisplayManager::VolumeTopic);
}

void closeDispMgrVolume_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrVL_SubSocket);
}

void initDispMgrWebServer_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrWB_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    Connect(pCtx->DispMgrWB_SubSocket, Wire::WebServer::ControlEndpointName,
            "DispMgr WB SUB connect failed %d %s\n");
    // One socket carries all the web server topics, so each needs its own subscription; a topic
    // left out of this list would be filtered out and never reach the reader.
    for (const char* pTopic : {Wire::WebServer::SysInfoTopic, Wire::WebServer::SysConfigTopic,
                               Wire::WebServer::SysConfigOptionsTopic, Wire::WebServer::SysWordsTopic,
                               Wire::Messaging::ServiceStopTopic, Wire::WebServer::ServiceStartTopic})
        Subscribe(pCtx->DispMgrWB_SubSocket, pTopic);
}

void closeDispMgrWebServer_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrWB_SubSocket);
}

// Binds rather than connects, so this process owns the command endpoint and subscribers may come
// and go.
void initDispMgrDispCntl_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrDC_PubSocket = NewPublisher(pCtx);
    Bind(pCtx->DispMgrDC_PubSocket, Wire::DisplayManager::CommandsName, "DispMgr DC PUB bind failed %d %s\n");
}

void closeDispMgrDispCntl_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrDC_PubSocket);
}

void initDispMgrPublishStatus_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgr_PubSocket = NewPublisher(pCtx);
    Bind(pCtx->DispMgr_PubSocket, Wire::DisplayManager::StatusName, "DispMgr PUB status bind failed %d %s\n");
}

void closeDispMgrPublishStatus_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgr_PubSocket);
}

// Sets no subscription, and a SUB socket delivers nothing until it has one, so topics must be
// added to this socket before meter frames arrive.
void initDispMgrMeter_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrMeter_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    // A bounded queue: a display that falls behind drops frames instead of
    // growing without end; the reader keeps the newest of what is queued.
    int Hwm = METER_RCV_HWM;
    // Must come before Connect, because ZeroMQ applies a changed high-water mark only to
    // connections made afterwards.
    int Result = zmq_setsockopt(pCtx->DispMgrMeter_SubSocket, ZMQ_RCVHWM, &Hwm, sizeof(Hwm));
    if (Result != 0) {
        std::printf("DispMgr Meter SUB HWM failed %d %s\n", Result, zmq_strerror(errno));
        std::fflush(stdout);
    }
    UNIT_ASSERT(Result == 0);
    Connect(pCtx->DispMgrMeter_SubSocket, Wire::DisplayManager::MeterName,
            "DispMgr Meter SUB connect failed %d %s\n");
}

void closeDispMgrMeter_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrMeter_SubSocket);
}

// Sets up two channels to the gateway: a SUB socket for its events and a REQ socket for notices
// that expect a reply. The REQ side is the one that binds, and a REQ socket must alternate send
// and receive.
void initDispMgrHalvik_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    pCtx->DispMgrHalvik_SubSocket = NewSocket(pCtx, ZMQ_SUB);
    int Result = zmq_connect(pCtx->DispMgrHalvik_SubSocket,
                             DispMgr_Endpoint(Wire::DisplayManager::GatewayPublisherName).c_str());
    if (Result != 0) {
        std::printf("DispMgr Halvik SUB connect failed %d %s\n", Result, zmq_strerror(errno));
        std::fflush(stdout);
    }
    UNIT_ASSERT(Result == 0);
    std::printf("DispMgr Halvik SUB connect OK\n");
    // A zero-length prefix matches every message, so all gateway topics are received.
    zmq_setsockopt(pCtx->DispMgrHalvik_SubSocket, ZMQ_SUBSCRIBE, "", 0);

    pCtx->DispMgrHalvik_ReqSocket = NewSocket(pCtx, ZMQ_REQ);
    // Without a gateway the notice and its reply must not stall the daemon.
    int SendTimeout = HALVIK_SEND_TIMEOUT_MS;
    int RecvTimeout = HALVIK_RECV_TIMEOUT_MS;
    // Both limits are in milliseconds. Once one expires the call fails with EAGAIN instead of
    // blocking, so callers must handle that result.
    zmq_setsockopt(pCtx->DispMgrHalvik_ReqSocket, ZMQ_SNDTIMEO, &SendTimeout, sizeof(SendTimeout));
    zmq_setsockopt(pCtx->DispMgrHalvik_ReqSocket, ZMQ_RCVTIMEO, &RecvTimeout, sizeof(RecvTimeout));
    Result = zmq_bind(pCtx->DispMgrHalvik_ReqSocket,
                      DispMgr_Endpoint(Wire::DisplayManager::GatewayRequestName).c_str());
    if (Result != 0) {
        std::printf("Halvik Reply bind failed %d %s\n", Result, zmq_strerror(errno));
        std::fflush(stdout);
    }
    UNIT_ASSERT(Result == 0);
    std::printf("Bind DispMgr to Halvik Reply REQ OK\n");
}

void closeDispMgrHalvik_CTX(DispMgrGlobal_Context* pCtx) {
    CheckRecord(pCtx);
    CloseSocket(pCtx->DispMgrHalvik_SubSocket);
    CloseSocket(pCtx->DispMgrHalvik_ReqSocket);
}

// Copies the socket pointers, so call it after the init functions, and again whenever one of these
// sockets is closed or reopened; otherwise SrcItem keeps polling the old pointer.
void DispMgr_FillPollItems(DispMgrGlobal_Context* pCtx) {
    // The position here decides the index in SrcItem, so this order has to agree with the way the
    // poll results are read.
    void* Sockets[SRC_COUNT] = {pCtx->DispMgrHB_SubSocket,    pCtx->DispMgrPB_SubSocket,
                                pCtx->DispMgrVL_SubSocket,    pCtx->DispMgrWB_SubSocket,
                                pCtx->DispMgrMeter_SubSocket, pCtx->DispMgrHalvik_SubSocket};
    for (int i = 0; i < SRC_COUNT; ++i) {
        SrcItem[i].socket = Sockets[i];
        // ZeroMQ ignores fd when socket is set, so the 0 does not poll standard input.
        SrcItem[i].fd = 0;
        SrcItem[i].events = ZMQ_POLLIN;
        SrcItem[i].revents = 0;
    }
}

// ---- frames -----------------------------------------------------------------
bool moreFrames(void* pSocket) {
    // ZMQ_RCVMORE describes the frame received last, so this is meaningful only after a receive. A
    // failed query counts as no more frames.
    int More = 0;
    size_t Size = sizeof(More);
    return zmq_getsockopt(pSocket, ZMQ_RCVMORE, &More, &Size) == 0 && More != 0;
}

namespace {
// Receives one frame and copies it, cut to the buffer; true on failure.
bool ReceiveCut(void* pSocket, char* pBuffer, size_t BufferSize) {
    // Cleared first, so the caller finds an empty string, not old text, when the receive fails.
    pBuffer[0] = '\0';
    zmq_msg_t Msg;
    zmq_msg_init(&Msg);
    // Flag 0 waits for a message unless the socket has a receive timeout.
    int Len = zmq_msg_recv(&Msg, pSocket, 0);
    if (Len < 0) {
        zmq_msg_close(&Msg);
        return true;
    }
    size_t N = zmq_msg_size(&Msg);
    // Leaves room for the NUL: a 300-byte frame in a 256-byte buffer keeps 255 bytes. The rest of
    // that frame is lost, as it has already been taken off the socket. BufferSize must be at least
    // 1.
    if (N > BufferSize - 1) N = BufferSize - 1;
    std::memcpy(pBuffer, zmq_msg_data(&Msg), N);
    pBuffer[N] = '\0';
    zmq_msg_close(&Msg);
    return false;
}
}  // namespace

// Reads the first frame of a message. No size is passed, so pBuffer must hold at least
// sizeof(msgBuffer), 256 bytes. Returns true on failure, like the other frame readers.
bool getTopic(void* pSocket, char* pBuffer) { return ReceiveCut(pSocket, pBuffer, sizeof(msgBuffer)); }

// Reads a follow-up frame, cut to MaxLen including the NUL. The check for more frames comes first
// because a plain receive at the end of a message would block, or take the topic of the next
// message as this one's data.
bool getNextFrame(void* pSocket, char* pBuffer, size_t MaxLen) {
    pBuffer[0] = '\0';
    int More = 0;
    size_t Size = sizeof(More);
    int Status = zmq_getsockopt(pSocket, ZMQ_RCVMORE, &More, &Size);
    if (Status != 0 || More == 0) {
        std::printf("DispCntl: Missing Frame, intStatus %d intStatusB %d %s\n", Status, More,
                    Status != 0 ? zmq_strerror(errno) : "no more frames");
        return true;
    }
    return ReceiveCut(pSocket, pBuffer, MaxLen);
}

// Like getNextFrame, but refuses an oversized frame instead of cutting it. MaxLen counts payload
// bytes only, so a frame of exactly MaxLen is accepted. The string keeps embedded NUL bytes, and
// pTooLong tells a refused frame from a missing one or a failed receive.
bool getNextFrameWhole(void* pSocket, std::string* pOut, size_t MaxLen, bool* pTooLong) {
    pOut->clear();
    *pTooLong = false;
    int More = 0;
    size_t Size = sizeof(More);
    int Status = zmq_getsockopt(pSocket, ZMQ_RCVMORE, &More, &Size);
    if (Status != 0 || More == 0) {
        std::printf("DispCntl: Missing Frame, intStatus %d intStatusB %d %s\n", Status, More,
                    Status != 0 ? zmq_strerror(errno) : "no more frames");
        return true;
    }
    zmq_msg_t Msg;
    zmq_msg_init(&Msg);
    if (zmq_msg_recv(&Msg, pSocket, 0) < 0) {
        zmq_msg_close(&Msg);
        return true;
    }
    size_t N = zmq_msg_size(&Msg);
    if (N > MaxLen) {
        *pTooLong = true;
        // The refused frame is already consumed, but later frames of the message are still queued;
        // dropRestOfMessage can clear them.
        zmq_msg_close(&Msg);
        return true;
    }
    pOut->assign(static_cast<const char*>(zmq_msg_data(&Msg)), N);
    zmq_msg_close(&Msg);
    return false;
}

// Realigns the socket on a message boundary, so that the next getTopic really reads a topic.
// Returns the number of frames discarded, 0 if the message was already read to its end.
int dropRestOfMessage(void* pSocket) {
    int Dropped = 0;
    while (moreFrames(pSocket)) {
        zmq_msg_t Msg;
        zmq_msg_init(&Msg);
        int Result = zmq_msg_recv(&Msg, pSocket, 0);
        zmq_msg_close(&Msg);
        // Stops on a failed receive, since the more flag might not change and the loop could spin.
        if (Result < 0) break;
        ++Dropped;
    }
    return Dropped;
}

// ---- heartbeat ----------------------------------------------------------------
int64_t DispMgr_NowMs() {
    struct timespec Now {};
    Platform::ClockGetMonotonic(&Now);
    return static_cast<int64_t>(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

void pubDispMgr_HeartBeat() {
    // Stamped before sending, so a failed beat also waits a full period before the next try, and a
    // direct call postpones the next due one.
    LastBeatMs = DispMgr_NowMs();
    if (zmq_send(gtx->DispMgrHB_PubSocket, Wire::Messaging::HeartbeatTopic,
                 std::strlen(Wire::Messaging::HeartbeatTopic), ZMQ_SNDMORE) < 0 ||
        zmq_send(gtx->DispMgrHB_PubSocket, "DisplayManager", 14, 0) < 0) {
        std::printf("DispMgr: heartbeat not sent %s\n", zmq_strerror(errno));
    }
}

int64_t DispMgr_LastBeatMs() { return LastBeatMs; }

// Sends at most one beat per call and does not catch up on missed periods, so it has to be called
// more often than the period to keep the rhythm.
void DispMgr_HeartBeatIfDue() {
    if (DispMgr_NowMs() - LastBeatMs >= HEARTBEAT_PERIOD_MS) pubDispMgr_HeartBeat();
}

// Sends topic and text as two frames of one message on the status socket, so
// initDispMgrPublishStatus_CTX must have run. If the topic frame fails, the text is not sent, as
// it would otherwise go out alone in the topic's place. pText must not be null.
void sendHalvikEventToWeb(const char* pText) {
    if (zmq_send(gtx->DispMgr_PubSocket, Wire::DisplayManager::GatewayItemTopic,
                 std::strlen(Wire::DisplayManager::GatewayItemTopic), ZMQ_SNDMORE) < 0 ||
        zmq_send(gtx->DispMgr_PubSocket, pText, std::strlen(pText), 0) < 0) {
        std::printf("DispMgr: HalvikItem not sent %s\n", zmq_strerror(errno));
    }
}

// Reads one character of the GPIO value: '0' gives 16, anything else 8. A pin that can't be opened
// or read counts as '1', so the result falls back to 8.
int getMADImodel() {
    char Value = '1';
    int Fd = Platform::Open("/sys/class/gpio/gpio48/value", O_RDONLY);
    if (Fd >= 0) {
        if (Platform::Read(Fd, &Value, 1) != 1) Value = '1';
        Platform::Close(Fd);
    }
    return Value == '0' ? 16 : 8;
}
