/*
 * Runs the display manager's dispatcher inside a test process, with in-process sockets in place of
 * its real peers. SetUp puts one end of each link into the shared gtx and keeps the other; a test
 * then sends frames on an input, runs one dispatch and drains what came out. The helpers that feed
 * input, such as Control and Button, do the sending and the dispatch together and expect success.
 * Draining empties a socket, so a batch needed twice must be kept. Time is virtual and files live
 * under a scratch folder that TearDown removes.
 */
#include "DispMgrTestBed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace dmtest {

// A missing key or a value that is not an integer reads as 0, so an expected 0 does not prove that
// the key was sent.
long long Message::Int(const char* pKey) const {
    json_t* pRoot = Json();
    long long Value = json_integer_value(json_object_get(pRoot, pKey));
    json_decref(pRoot);
    return Value;
}

std::string Message::Text(const char* pKey) const {
    json_t* pRoot = Json();
    const char* pText = json_string_value(json_object_get(pRoot, pKey));
    std::string Value = pText != nullptr ? pText : "<none>";
    json_decref(pRoot);
    return Value;
}

// Returns the test's end and hands the manager's end back through the pointer. PAIR sockets stand
// in for publish and subscribe, so no subscription filters a message or loses an early one. The
// gateway link is REQ/REP.
void* Bed::Pair(void** ppManagerEnd, bool GatewayReq) {
    static int Count = 0;
    // The running number keeps endpoint names unique across tests in the process.
    std::string Endpoint = "inproc://dispmgr-" + std::to_string(++Count);
    void* pFar = zmq_socket(Context, GatewayReq ? ZMQ_REP : ZMQ_PAIR);
    EXPECT_EQ(0, zmq_bind(pFar, Endpoint.c_str()));
    *ppManagerEnd = zmq_socket(Context, GatewayReq ? ZMQ_REQ : ZMQ_PAIR);
    EXPECT_EQ(0, zmq_connect(*ppManagerEnd, Endpoint.c_str()));
    // Without this, ending the context in TearDown could wait for messages nobody reads.
    int Linger = 0;
    zmq_setsockopt(pFar, ZMQ_LINGER, &Linger, sizeof(Linger));
    zmq_setsockopt(*ppManagerEnd, ZMQ_LINGER, &Linger, sizeof(Linger));
    return pFar;
}

void Bed::SetUp() {
    Sim::Board::Instance().Reset();
    Sim::Clock::UseVirtual(true);
    Sim::Shell::ClearRecorded();
    DispMgr_SetDefaults();
    // A writable array, because mkdtemp replaces the X characters in place.
    char Template[] = "/tmp/dispmgr-test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(Template));
    Root = Template;
    DispMgr_SetFileRoot(Root.c_str());
    Context = zmq_ctx_new();
    gtx->context = Context;
    // The order must match the SRC_ constants, which Send uses to index InEnd.
    void** Inputs[SRC_COUNT] = {&gtx->DispMgrHB_SubSocket,    &gtx->DispMgrPB_SubSocket,
                                &gtx->DispMgrVL_SubSocket,    &gtx->DispMgrWB_SubSocket,
                                &gtx->DispMgrMeter_SubSocket, &gtx->DispMgrHalvik_SubSocket};
    for (int i = 0; i < SRC_COUNT; ++i) InEnd[i] = Pair(Inputs[i]);
    DisplayEnd = Pair(&gtx->DispMgrDC_PubSocket);
    EventEnd = Pair(&gtx->DispMgr_PubSocket);
    BeatEnd = Pair(&gtx->DispMgrHB_PubSocket);
    GatewayEnd = Pair(&gtx->DispMgrHalvik_ReqSocket, true);
    // These 50 ms are real time, not virtual: they keep an unanswered gateway request from hanging
    // the test.
    int Timeout = 50;
    zmq_setsockopt(gtx->DispMgrHalvik_ReqSocket, ZMQ_SNDTIMEO, &Timeout, sizeof(Timeout));
    zmq_setsockopt(gtx->DispMgrHalvik_ReqSocket, ZMQ_RCVTIMEO, &Timeout, sizeof(Timeout));
    // Comes last, once gtx holds all the sockets to be polled.
    DispMgr_FillPollItems(gtx);
}

void Bed::TearDown() {
    void* Mine[] = {gtx->DispMgrHB_SubSocket,
                    gtx->DispMgrPB_SubSocket,
                    gtx->DispMgrVL_SubSocket,
                    gtx->DispMgrWB_SubSocket,
                    gtx->DispMgrMeter_SubSocket,
                    gtx->DispMgrHalvik_SubSocket,
                    gtx->DispMgrDC_PubSocket,
                    gtx->DispMgr_PubSocket,
                    gtx->DispMgrHB_PubSocket,
                    gtx->DispMgrHalvik_ReqSocket,
                    DisplayEnd,
                    EventEnd,
                    BeatEnd,
                    GatewayEnd};
    for (void* p : Mine) zmq_close(p);
    for (void* p : InEnd) zmq_close(p);
    // Blocks until each socket of the context is closed, so the loops above must cover both ends
    // of all links.
    zmq_ctx_term(Context);
    gtx->context = nullptr;
    DispMgr_SetFileRoot(nullptr);
    Sim::Clock::UseVirtual(false);
    std::string Command = "rm -rf '" + Root + "'";
    if (std::system(Command.c_str()) != 0) ADD_FAILURE() << "scratch folder left: " << Root;
}

// All frames but the last carry SNDMORE, which makes them one message. A failed assertion leaves
// this method only, not the calling test.
void Bed::Send(int Source, const std::vector<std::string>& Frames) {
    for (size_t i = 0; i < Frames.size(); ++i)
        ASSERT_GE(zmq_send(InEnd[Source], Frames[i].data(), Frames[i].size(),
                           i + 1 < Frames.size() ? ZMQ_SNDMORE : 0),
                  0);
}

std::vector<Message> Bed::Drain(void* pSocket) {
    std::vector<Message> All;
    for (;;) {
        Message M;
        for (;;) {
            zmq_msg_t Msg;
            zmq_msg_init(&Msg);
            // ZeroMQ delivers a multipart message whole, so an empty socket is met between
            // messages and no half-read M is lost.
            if (zmq_msg_recv(&Msg, pSocket, ZMQ_DONTWAIT) < 0) {
                zmq_msg_close(&Msg);
                return All;
            }
            // Built from pointer and size, so zero bytes in meter records survive.
            M.Frames.emplace_back(static_cast<const char*>(zmq_msg_data(&Msg)), zmq_msg_size(&Msg));
            bool More = zmq_msg_more(&Msg) != 0;
            zmq_msg_close(&Msg);
            if (!More) break;
        }
        All.push_back(M);
    }
}

std::vector<Message> Bed::Only(const std::vector<Message>& All, const std::string& Topic) {
    std::vector<Message> Out;
    for (const Message& M : All)
        if (M.Topic() == Topic) Out.push_back(M);
    return Out;
}

// Turns the failure flag and source index into one number: -1 for success, otherwise the source,
// which may be 0.
int Bed::Dispatch() {
    int Failed = -1;
    if (DispMgr_DispatchOnce(0, &Failed)) return Failed;
    return -1;
}

void Bed::Control(const char* pTopic, const std::string& Json) {
    Send(SRC_WB, {pTopic, Json});
    EXPECT_EQ(-1, Dispatch());
}

// SysInfo sets the screen count, then the options set meters off and the master as asked. The
// flags are then written directly, as if a full web configuration had arrived.
void Bed::Configure(int Screens, bool Master) {
    Control(
        "SysInfo",
        "[{\"QORproduct\": \"qOR_MIRNO\", \"QORmodel\": " + std::to_string(Screens) +
            ", \"QORversion\": \"2.4.1\", \"QORserial\": \"123456\", \"QORip_address\": \"10.1.2.3\","
            " \"QORip_mask\": \"255.255.0.0\", \"QORip_gtw\": \"10.1.0.1\", \"QORip_dns\": \"10.1.0.2\"}]");
    Control("SysConfigOptions", std::string("[{\"qORmeters_enable\": \"N\", \"qORmaster_enable\": \"") +
                                    (Master ? "Y" : "N") + "\"}]");
    webSetFlag = Screens;
    webConfigDone = true;
    startupComplete = true;
    // Drains the outputs so that a test sees only what it causes itself.
    Display();
    Events();
    Beats();
}

// A negative PbId is a hold: ~position.
void Bed::Button(int PbId) {
    Send(SRC_PB, {"PbPot", "{\"pb_id\": " + std::to_string(PbId) + "}"});
    EXPECT_EQ(-1, Dispatch());
}

void Bed::PageKey() {
    Send(SRC_PB, {"PbPage", "Menu"});
    EXPECT_EQ(-1, Dispatch());
}

void Bed::Knobs(const std::vector<int>& Volume, const std::vector<int>& Linear) {
    auto List = [](const std::vector<int>& V) {
        std::string S = "[";
        for (size_t i = 0; i < V.size(); ++i) S += (i ? ", " : "") + std::to_string(V[i]);
        return S + "]";
    };
    Send(SRC_VL,
         {"FpVolume", "{\"VolumePots\": " + List(Volume) + ", \"LinearPots\": " + List(Linear) + "}"});
    EXPECT_EQ(-1, Dispatch());
}

// Rel must start with a slash, as it is appended straight to Root. The folder is made first
// because ofstream does not create one.
void Bed::WriteFile(const std::string& Rel, const std::string& Text) {
    std::string Path = Root + Rel;
    std::string Command = "mkdir -p '" + Path.substr(0, Path.rfind('/')) + "'";
    ASSERT_EQ(0, std::system(Command.c_str()));
    std::ofstream(Path) << Text;
}

// A missing file also reads as empty; Exists tells the two apart.
std::string Bed::ReadFile(const std::string& Rel) const {
    std::ifstream In(Root + Rel);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

bool Bed::Exists(const std::string& Rel) const {
    struct stat Info {};
    return ::stat((Root + Rel).c_str(), &Info) == 0;
}

}  // namespace dmtest
