#pragma once
// The display manager with its sockets replaced by in-process pairs, for the
// fuzz targets: Deliver() hands one message to an input and runs one
// dispatcher cycle; what the manager sends is read and dropped.

#include <Sim/SimBoard.h>
#include <unistd.h>
#include <zmq.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DispMgr.h"

namespace lcdfuzz {

inline void* Pair(void* pContext, void** ppManagerEnd, int FarType, int ManagerType) {
    static int Count = 0;
    std::string Endpoint = "inproc://lcdfuzz-" + std::to_string(++Count);
    void* pFar = zmq_socket(pContext, FarType);
    zmq_bind(pFar, Endpoint.c_str());
    *ppManagerEnd = zmq_socket(pContext, ManagerType);
    zmq_connect(*ppManagerEnd, Endpoint.c_str());
    return pFar;
}

struct Bed {
    void* InEnd[SRC_COUNT] = {};
    std::vector<void*> OutEnds;

    Bed() {
        // The manager reports every input it drops; the loop stays quiet.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        Sim::Clock::UseVirtual(true);
        static char Template[] = "/tmp/lcdfuzz.XXXXXX";
        if (mkdtemp(Template) == nullptr) std::abort();
        std::atexit([] { rmdir(Template); });
        DispMgr_SetFileRoot(Template);
        gtx->context = zmq_ctx_new();
        void** Inputs[SRC_COUNT] = {&gtx->DispMgrHB_SubSocket,    &gtx->DispMgrPB_SubSocket,
                                    &gtx->DispMgrVL_SubSocket,    &gtx->DispMgrWB_SubSocket,
                                    &gtx->DispMgrMeter_SubSocket, &gtx->DispMgrHalvik_SubSocket};
        for (int i = 0; i < SRC_COUNT; ++i) InEnd[i] = Pair(gtx->context, Inputs[i], ZMQ_PAIR, ZMQ_PAIR);
        OutEnds.push_back(Pair(gtx->context, &gtx->DispMgrDC_PubSocket, ZMQ_PAIR, ZMQ_PAIR));
        OutEnds.push_back(Pair(gtx->context, &gtx->DispMgr_PubSocket, ZMQ_PAIR, ZMQ_PAIR));
        OutEnds.push_back(Pair(gtx->context, &gtx->DispMgrHB_PubSocket, ZMQ_PAIR, ZMQ_PAIR));
        OutEnds.push_back(Pair(gtx->context, &gtx->DispMgrHalvik_ReqSocket, ZMQ_REP, ZMQ_REQ));
        int NoWait = 0;
        zmq_setsockopt(gtx->DispMgrHalvik_ReqSocket, ZMQ_SNDTIMEO, &NoWait, sizeof(NoWait));
        zmq_setsockopt(gtx->DispMgrHalvik_ReqSocket, ZMQ_RCVTIMEO, &NoWait, sizeof(NoWait));
        DispMgr_FillPollItems(gtx);
    }

    static void Drain(void* pSocket) {
        char Sink[64];
        while (zmq_recv(pSocket, Sink, sizeof(Sink), ZMQ_DONTWAIT) >= 0) {
        }
    }

    // A fresh manager of 8 or 16 screens, master on or off, configured or not.
    void Reset(uint8_t Setup) {
        DispMgr_SetDefaults();
        MADI_screens = (Setup & 1) ? 16 : 8;
        savedMasterEnable = (Setup & 2) != 0;
        webConfigDone = (Setup & 4) != 0;
        dispmgrMenuState = (Setup >> 3) % (FP_MENU_SET_IP_PENDING + 1);
        if (Setup & 0x80) setMeters(true);
    }

    void Deliver(int Source, const std::vector<std::vector<uint8_t>>& Frames) {
        for (size_t i = 0; i < Frames.size(); ++i)
            zmq_send(InEnd[Source], Frames[i].data(), Frames[i].size(),
                     i + 1 < Frames.size() ? ZMQ_SNDMORE : 0);
        int Failed = -1;
        DispMgr_DispatchOnce(0, &Failed);
        // A failed reader leaves the rest of its message behind.
        void* Managers[SRC_COUNT] = {gtx->DispMgrHB_SubSocket,    gtx->DispMgrPB_SubSocket,
                                     gtx->DispMgrVL_SubSocket,    gtx->DispMgrWB_SubSocket,
                                     gtx->DispMgrMeter_SubSocket, gtx->DispMgrHalvik_SubSocket};
        for (void* p : Managers) Drain(p);
        for (void* p : OutEnds) Drain(p);
    }
};

inline Bed& TheBed() {
    static Bed* pBed = new Bed();
    return *pBed;
}

}  // namespace lcdfuzz
