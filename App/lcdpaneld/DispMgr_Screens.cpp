// Channel screens: push buttons, knobs, meter frames, the web/API control
// channel and the display commands.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DispMgr.h"

namespace {
constexpr size_t LINE_SIZE = 12;  // a screen line: 11 characters

// Cuts to Size - 1 characters and always terminates: with a 12-byte line, "Left Main Choir"
// becomes "Left Main C". Size must be at least 1 and pText not null.
void CopyCut(char* pField, size_t Size, const char* pText) {
    size_t Len = strnlen(pText, Size - 1);
    std::memcpy(pField, pText, Len);
    pField[Len] = '\0';
}

void PrintParseError(const json_error_t& Error) {
    std::printf("Display Mgr parse error string %s \n", Error.text);
    std::printf("Display Mgr parse error source %s \n", Error.source);
    std::printf("Display Mgr parse position %d \n", Error.position);
}

// Sends topic and payload as two frames on a publisher.
void SendTwo(void* pSocket, const char* pTopic, const void* pData, size_t Size) {
    if (pSocket == nullptr) return;
    // If the topic frame fails, the payload is not sent, so it can't be mistaken for a topic.
    if (zmq_send(pSocket, pTopic, std::strlen(pTopic), ZMQ_SNDMORE) < 0 ||
        zmq_send(pSocket, pData, Size, 0) < 0)
        std::printf("DispMgr: %s not sent %s\n", pTopic, zmq_strerror(errno));
}

// Takes over pRoot: the tree is released here even when it cannot be turned into text, so callers
// must not use it afterwards.
void SendJson(void* pSocket, const char* pTopic, json_t* pRoot) {
    char* pText = json_dumps(pRoot, 0);
    json_decref(pRoot);
    if (pText == nullptr) return;
    SendTwo(pSocket, pTopic, pText, std::strlen(pText));
    free(pText);
}

// Gives null when the key is missing or its value is not a string. The text belongs to the JSON
// tree and must be copied if it is to outlive it.
const char* TextOf(json_t* pObject, const char* pKey) {
    return json_string_value(json_object_get(pObject, pKey));
}

// Null, empty and all-space texts are alike here, so a label of spaces counts as no label.
bool Blank(const char* pText) {
    if (pText == nullptr) return true;
    for (; *pText != '\0'; ++pText)
        if (*pText != ' ') return false;
    return true;
}

// A whole decimal text within [Low, High]; false otherwise.
bool DecimalIn(const char* pText, long Low, long High, long* pValue) {
    if (pText == nullptr || *pText == '\0') return false;
    char* pEnd = nullptr;
    // On overflow strtol returns a limit value and reports it only through errno, which therefore
    // has to be cleared beforehand.
    errno = 0;
    long Value = std::strtol(pText, &pEnd, 10);
    // The end test refuses a text such as "7a". *pValue is left alone on refusal, so the caller's
    // preset default stands.
    if (errno != 0 || *pEnd != '\0' || Value < Low || Value > High) return false;
    *pValue = Value;
    return true;
}

// An 8-screen unit shows the master whatever the option says; otherwise the option decides.
bool MasterShown() { return savedMasterEnable || MADI_screens == 8; }

// Screens of a 16-screen unit whose master is enabled: screen 16 is not in
// use and entry 15 is the master's, so the web configuration of channel 16
// is counted but not shown.
bool ChannelOwnedByMaster(long Screen) { return MADI_screens == 16 && savedMasterEnable && Screen == 16; }
}  // namespace

// The highest screen that belongs to a channel. With the master enabled on a 16-screen unit it is
// 15, because screen 16 is not in use.
int lastScreen() {
    if (MADI_screens == 8) return 8;
    return savedMasterEnable ? 15 : 16;
}

// Turns a hardware position from 0 to 15 into a button number. An 8-screen unit has two positions
// to a screen, so 4 and 5 both give 3, while on a 16-screen unit position 4 gives 5. Before the
// screen count is known the answer is PB_NONE.
int DispMgr_ButtonOfPosition(long long Position) {
    if (Position < 0 || Position > 15 || (MADI_screens != 8 && MADI_screens != 16)) return PB_NONE;
    // Tested before the division, which on an 8-screen unit would turn position 15 into button 8.
    if (Position == 15 && savedMasterEnable) return MASTER0;
    return static_cast<int>(MADI_screens == 8 ? Position / 2 : Position) + 1;
}

// Finds the System_MuteStatus index of a screen: screen 3 is entry 4 on an 8-screen unit and entry
// 2 otherwise. The result is not limited, and screen 0 gives a negative number, so callers with an
// unchecked number must test it.
int DispMgr_EntryOfScreen(int Screen) {
    if (Screen == MASTER0 && savedMasterEnable) return MASTER_MUTE_ENTRY;
    return MADI_screens == 8 ? 2 * Screen - 2 : Screen - 1;
}

// ---- writers -----------------------------------------------------------------
void pubClearDisp(int Screen) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "QORscreen", json_integer(Screen));
    SendJson(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::ClearTopic, pRoot);
}

// Sets the two text lines of one screen. It does not touch the mute mark, which callers send
// separately with pubMuteEvent.
void pubTextToCntl(int Screen, const char* pLine1, const char* pLine2) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "QORscreen", json_integer(Screen));
    json_object_set_new(pRoot, "Text_Line1", json_string(pLine1));
    json_object_set_new(pRoot, "Text_Line2", json_string(pLine2));
    SendJson(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::TextTopic, pRoot);
}

// Carries no screen number, unlike pubTextToCntl: the text is meant for the display as a whole.
void pubWordsToCntl(const char* pLine1, const char* pLine2) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "Text_Line1", json_string(pLine1));
    json_object_set_new(pRoot, "Text_Line2", json_string(pLine2));
    SendJson(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::WordsTopic, pRoot);
}

// Only tells the display. Callers that mean a real channel mute store it in System_MuteStatus
// themselves; the menu uses this call purely as a mark.
void pubMuteEvent(int Screen, int Mute) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "QORscreen", json_integer(Screen));
    json_object_set_new(pRoot, "QORmute", json_integer(Mute));
    SendJson(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::MuteTopic, pRoot);
}

// Sends the structure's raw memory, not JSON, so the receiver has to use the same layout and byte
// order.
void pubDispMgr_Meter_Status() {
    SendTwo(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::MeterTopic, &gtx->Zmq_Meters,
            sizeof(gtx->Zmq_Meters));
}

void pubDispMgr_Master_Status(uint8_t Volume) {
    SendTwo(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::MasterTopic, &Volume, 1);
}

void pubDispMgr_Dim_Status() {
    static const char Dim[] = "{\"Dim\":\"UnDim Event\"}";
    // sizeof - 1 leaves the terminator out, as strlen does for the other JSON payloads.
    SendTwo(gtx->DispMgrDC_PubSocket, Wire::DisplayManager::DimTopic, Dim, sizeof(Dim) - 1);
}

// Sends the master's mute and then its volume twice, 0 first and the last known value second. The
// order matters, since the last message is the one that stays.
void DispMgr_RefreshMaster() {
    pubMuteEvent(MASTER0, System_MuteStatus[MASTER_MUTE_ENTRY]);
    pubDispMgr_Master_Status(0);
    pubDispMgr_Master_Status(gtx->lastMasterVol);
}

// Publishes the state of the button in prevPBstatus together with the whole mute table. It goes
// out on DispMgr_PubSocket, not on the socket that feeds the display.
void pubMasterMuteStatus() {
    int Entry = DispMgr_EntryOfScreen(gtx->prevPBstatus);
    // A prevPBstatus of 0, which ApplySysConfig sets, maps to a negative entry. Entry 0 is
    // reported in its place and pb_id stays 0.
    if (Entry < 0 || Entry >= NUM_MUTE_ENTRIES) Entry = 0;
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "pb_id", json_integer(gtx->prevPBstatus));
    json_object_set_new(pRoot, "QORmute", json_integer(System_MuteStatus[Entry]));
    json_t* pAll = json_array();
    for (int32_t Mute : System_MuteStatus) json_array_append_new(pAll, json_integer(Mute));
    json_object_set_new(pRoot, "QORmute_status", pAll);
    char* pText = json_dumps(pRoot, 0);
    json_decref(pRoot);
    if (pText == nullptr) return;
    std::printf("Publish Mute Status %s\n", pText);
    SendTwo(gtx->DispMgr_PubSocket, Wire::Panels::MuteStatusTopic, pText, std::strlen(pText));
    free(pText);
}

// A short press toggles one mute. With saveHoldSoloFlag set it is a solo instead: every channel is
// muted except the one pressed.
void pubPushButton(int Button) {
    int Entry = DispMgr_EntryOfScreen(Button);
    if (Entry < 0 || Entry >= NUM_MUTE_ENTRIES) {
        std::printf("DispMgr: Button %d has no mute entry\n", Button);
        return;
    }
    if (!gtx->saveHoldSoloFlag) {
        // Any value other than MUTE_OFF counts as muted, so the press turns it off.
        System_MuteStatus[Entry] = System_MuteStatus[Entry] == MUTE_OFF ? MUTE_ON : MUTE_OFF;
        pubMuteEvent(Button, System_MuteStatus[Entry]);
        return;
    }
    // Goes by screen and not by table entry, so on an 8-screen unit only entries 0, 2, 4 and so on
    // up to 14 are set.
    for (int Screen = SCREEN1; Screen <= lastScreen(); ++Screen) {
        System_MuteStatus[DispMgr_EntryOfScreen(Screen)] = MUTE_ON;
        pubMuteEvent(Screen, MUTE_ON);
    }
    // Has to come after the loop, which mutes the pressed channel along with the rest.
    System_MuteStatus[Entry] = MUTE_OFF;
    pubMuteEvent(Button, MUTE_OFF);
}

// Shows or hides the meters by subscribing to the meter topic or dropping it. metersVisibleFlag
// records which of the two holds, and subDispMgr_Meter_Status reads it too.
void setMeters(bool On) {
    void* pSocket = gtx->DispMgrMeter_SubSocket;
    if (On) {
        // ZeroMQ counts repeated subscriptions, so a second one would need a second unsubscribe
        // before the frames stopped.
        if (metersVisibleFlag) {
            std::printf("DispMgr: Meter Subscribe already active\n");
            return;
        }
        std::printf("DispMgr: Do Meter Subscribe\n");
        if (zmq_setsockopt(pSocket, ZMQ_SUBSCRIBE, Wire::MeterData::Topic,
                           std::strlen(Wire::MeterData::Topic)) != 0)
            std::printf("DispMgr: Meter Subscribe failed %s\n", zmq_strerror(errno));
        metersVisibleFlag = true;
        return;
    }
    // Makes hiding repeatable: callers may ask for it at any time, and the floor frame goes out
    // only on a real change.
    if (!metersVisibleFlag) return;
    std::printf("Do Meter UNSubscribe\n");
    if (zmq_setsockopt(pSocket, ZMQ_UNSUBSCRIBE, Wire::MeterData::Topic,
                       std::strlen(Wire::MeterData::Topic)) != 0)
        std::printf("DispMgr: Meter UNSubscribe failed %s\n", zmq_strerror(errno));
    metersVisibleFlag = false;
    // No more frames will arrive to lower the bars, so all 16 channels are set to the floor and
    // published once.
    for (int i = 0; i < 16; ++i) {
        gtx->Zmq_Meters.peak[i] = METER_FLOOR;
        gtx->Zmq_Meters.average[i] = METER_FLOOR;
    }
    pubDispMgr_Meter_Status();
}

// ---- readers -----------------------------------------------------------------
bool subDispMgr_HB_Status() {
    if (getTopic(gtx->DispMgrHB_SubSocket, msgBuffer)) return true;
    if (std::strcmp(msgBuffer, Wire::Messaging::SysStatusTopic) != 0) {
        std::printf("DispMgr did not receive SysStatus Topic %s\n", msgBuffer);
        // Discards the remaining frames, so the next read starts at a topic and not in the middle
        // of this message.
        dropRestOfMessage(gtx->DispMgrHB_SubSocket);
        return true;
    }
    // Overwrites the topic in msgBuffer, which is why the topic is checked first.
    if (getNextFrame(gtx->DispMgrHB_SubSocket, msgBuffer, sizeof(msgBuffer))) return true;
    if (std::strcmp(msgBuffer, "Error") == 0) std::printf("DispMgr: HB Status Error Msg %s\n", msgBuffer);
    return false;
}

// Reads one press. False with *pButton still at PB_NONE means the message was consumed but there
// is nothing to act on.
bool subDispMgr_PB_Status(int* pButton, bool* pHold) {
    *pButton = PB_NONE;
    *pHold = false;
    void* pSocket = gtx->DispMgrPB_SubSocket;
    if (getTopic(pSocket, msgBuffer)) return true;
    // The result is kept because the payload decides nothing for a page key: its frame is read to
    // empty the message, and the button stays PB_PAGE_KEY.
    bool Pot = std::strcmp(msgBuffer, Wire::DisplayManager::PotTopic) == 0;
    if (!Pot && std::strcmp(msgBuffer, Wire::DisplayManager::PageTopic) != 0) {
        std::printf("DispMgr received illegal topic %s\n", msgBuffer);
        getNextFrame(pSocket, msgBuffer, sizeof(msgBuffer));
        dropRestOfMessage(pSocket);
        return true;
    }
    std::string Text;
    bool TooLong = false;
    if (getNextFrameWhole(pSocket, &Text, PANEL_MESSAGE_MAX, &TooLong)) {
        // Only a failed read is reported as an error. An oversized message is emptied from the
        // socket and treated as handled.
        if (!TooLong) return true;
        std::printf("DispMgr: push-button message too long, dropped\n");
        dropRestOfMessage(pSocket);
        return false;
    }
    int Button = PB_PAGE_KEY;
    if (Pot) {
        json_error_t Error;
        json_t* pRoot = json_loadb(Text.data(), Text.size(), 0, &Error);
        if (pRoot == nullptr) {
            PrintParseError(Error);
            return true;
        }
        // Missing or not an integer: position 0.
        long long PbId = json_integer_value(json_object_get(pRoot, "pb_id"));
        json_decref(pRoot);
        // A held button arrives as the bitwise complement of its position: -5 is position 4 held,
        // and -1 is position 0 held, which a plain minus sign could not express.
        bool Hold = PbId < 0;
        long long Position = Hold ? ~PbId : PbId;
        std::printf("DM: HFS: %d pbId %lld\n", Hold ? 1 : 0, Position);
        Button = DispMgr_ButtonOfPosition(Position);
        if (Button == PB_NONE) {
            std::printf("DispMgr: Button position %lld outside the screens, dropped\n", Position);
            return false;
        }
        *pHold = Hold;
    }
    // Set only for an accepted press, so a dropped message leaves the previous button in place.
    gtx->prevPB = Button;
    *pButton = Button;
    return false;
}

// Updates the knob arrays dx and dxL. The linear ones in dxL are what subDispMgr_IPknob reads
// while an address is being dialled.
bool subDispMgr_VL_Status() {
    void* pSocket = gtx->DispMgrVL_SubSocket;
    if (getTopic(pSocket, msgBuffer)) return true;
    std::string Text;
    if (std::strcmp(msgBuffer, Wire::DisplayManager::VolumeTopic) == 0) {
        bool TooLong = false;
        if (getNextFrameWhole(pSocket, &Text, PANEL_MESSAGE_MAX, &TooLong)) {
            if (!TooLong) return true;
            std::printf("DispMgr: knob message too long, dropped\n");
            dropRestOfMessage(pSocket);
            return false;
        }
    } else {
        // With any other first frame, that frame is itself taken as the JSON text, so messages
        // without a separate topic are understood too.
        Text = msgBuffer;
    }
    json_error_t Error;
    json_t* pRoot = json_loadb(Text.data(), Text.size(), 0, &Error);
    if (pRoot == nullptr) {
        PrintParseError(Error);
        return true;
    }
    struct {
        const char* pKey;
        int32_t* pValues;
    } Arrays[] = {{"VolumePots", dx}, {"LinearPots", dxL}};
    for (auto& A : Arrays) {
        json_t* pArray = json_object_get(pRoot, A.pKey);
        size_t Count = json_array_size(pArray);
        // At most 16 values are taken. A missing array has size 0, and a short one fills only its
        // part, so the other knobs keep their last values.
        for (size_t i = 0; i < Count && i < 16; ++i) {
            json_t* pValue = json_array_get(pArray, i);
            // Stops at the first value that is not an integer; those before it have already been
            // stored.
            if (!json_is_integer(pValue)) break;
            A.pValues[i] = static_cast<int32_t>(json_integer_value(pValue));
        }
    }
    json_decref(pRoot);
    // The master volume is the low byte of knob 15. It is set on each message, even one that
    // carried no new value for that knob.
    gtx->lastMasterVol = static_cast<uint8_t>(dx[15] & 0xFF);
    return false;
}

// Empties the queue of meter messages, up to METER_DRAIN_MAX, keeping the levels of the last good
// one. *pFresh turns true when at least one was taken, however many were read.
bool subDispMgr_Meter_Status(bool* pFresh) {
    *pFresh = false;
    void* pSocket = gtx->DispMgrMeter_SubSocket;
    for (int Read = 0; Read < METER_DRAIN_MAX; ++Read) {
        if (Read > 0) {
            // Only the newest of the queued messages is shown.
            zmq_pollitem_t Item = {pSocket, 0, ZMQ_POLLIN, 0};
            // The zero timeout makes this a look at the queue and not a wait. The first pass skips
            // it and goes straight to the read.
            if (zmq_poll(&Item, 1, 0) <= 0 || (Item.revents & ZMQ_POLLIN) == 0) break;
        }
        if (getTopic(pSocket, msgBuffer)) return true;
        if (std::strcmp(msgBuffer, Wire::MeterData::Topic) != 0) {
            std::printf("DispMgr: Received bad meter topic %s\n", msgBuffer);
            dropRestOfMessage(pSocket);
            return true;
        }
        // Levels are collected here first, so a message with a bad or missing frame cannot leave
        // the shared peak and average half updated.
        unsigned char Frames[2][METER_FRAME_BYTES];
        int Count = 0;
        bool Good = true;
        // Reads on through surplus and wrong-sized frames as well, because an unread frame would
        // be taken for the next topic.
        while (moreFrames(pSocket)) {
            zmq_msg_t Msg;
            zmq_msg_init(&Msg);
            if (zmq_msg_recv(&Msg, pSocket, 0) < 0) {
                zmq_msg_close(&Msg);
                Good = false;
                break;
            }
            if (Count < 2 && zmq_msg_size(&Msg) == METER_FRAME_BYTES)
                std::memcpy(Frames[Count], zmq_msg_data(&Msg), METER_FRAME_BYTES);
            else
                Good = false;
            ++Count;
            zmq_msg_close(&Msg);
        }
        // Exactly two frames of the right size are required: three give a Count of 3 and the
        // message is dropped, though the loop goes on to the next.
        if (!Good || Count != 2) {
            std::printf("DispMgr: Meter message with %d level frames dropped\n", Count);
            continue;
        }
        // Frames queued before the meters were hidden stay hidden.
        if (!metersVisibleFlag) continue;
        // The order of the frames is fixed: peak first, then average.
        std::memcpy(gtx->Zmq_Meters.peak, Frames[0], METER_FRAME_BYTES);
        std::memcpy(gtx->Zmq_Meters.average, Frames[1], METER_FRAME_BYTES);
        *pFresh = true;
    }
    return false;
}

// ---- control channel -----------------------------------------------------------
void processSysInfo(json_t* pElement) {
    const char* pText = TextOf(pElement, "QORproduct");
    if (pText == nullptr)
        std::printf("DispMgr: Product missing\n");
    else
        CopyCut(savedProduct, sizeof(savedProduct), pText);

    json_t* pModel = json_object_get(pElement, "QORmodel");
    // Used when the model is missing or not an integer, so such a unit is treated as having 8
    // screens.
    long long Model = 8;
    if (!json_is_integer(pModel))
        std::printf("DispMgr: Model missing\n");
    else
        Model = json_integer_value(pModel);
    // Leaves early: MADI_screens, the version, the serial and the addresses keep their earlier
    // values, while the product has already been updated.
    if (Model != 8 && Model != 16) {
        std::printf("DispMgr: Illegal Model %lld\n", Model);
        return;
    }
    MADI_screens = static_cast<int32_t>(Model);

    pText = TextOf(pElement, "QORversion");
    if (pText == nullptr) std::printf("DispMgr: Version missing\n");
    CopyCut(savedVersion, sizeof(savedVersion), pText != nullptr ? pText : "X.X");
    pText = TextOf(pElement, "QORserial");
    if (pText == nullptr) std::printf("DispMgr: SN missing\n");
    CopyCut(savedSerial, sizeof(savedSerial), pText != nullptr ? pText : "000-0000001");

    // One row for each address, with its own default and log lines. The log lines are format
    // strings and need exactly one %s each.
    struct {
        const char* pKey;
        char* pField;
        const char* pDefault;
        const char* pMissingLine;
        const char* pBadLine;
    } Addresses[] = {
        {"QORip_address", savedIP, "192.168.1.100", "DispMgr: JSON IP Missing Error: Set to %s\n",
         "DispMgr: JSON bad IP address Error: Set to %s\n"},
        {"QORip_mask", savedMASK, "255.255.255.0", "DispMgr: JSON IP Mask Missing Error: Set to %s\n",
         "DispMgr: JSON bad Mask Error: Set to %s\n"},
        {"QORip_gtw", savedGTW, "192.168.1.1", "DispMgr: JSON Gateway Missing Error: Set to %s\n",
         "DispMgr: JSON bad Gateway Error: Set to %s\n"},
        {"QORip_dns", savedDNS, "192.168.1.1", "DispMgr: JSON DNS Addr Missing Error: Set to %s\n",
         "DispMgr: JSON bad DNS Error: Set to %s\n"},
    };
    for (auto& A : Addresses) {
        pText = TextOf(pElement, A.pKey);
        if (pText == nullptr) {
            CopyCut(A.pField, 16, A.pDefault);
            std::printf(A.pMissingLine, A.pField);
        } else if (*pText == '\0') {
            CopyCut(A.pField, 16, A.pDefault);
            std::printf(A.pBadLine, A.pField);
        } else {
            // The form is not checked here. DispMgr_ValidAddress judges the text where it is used,
            // so a malformed one shows as "?" in the address view and stops a save.
            CopyCut(A.pField, 16, pText);
        }
    }
}

// Builds the source text from the port the channel is assigned to: for "QORportMA" with the
// channel "12" it gives "MA-12". The assignment names the key that holds the channel. An unknown
// port leaves the line empty.
void placeSourceString(json_t* pElement, const char* pAssign, char* pLine, size_t LineSize) {
    static const struct {
        const char* pKey;
        const char* pPrefix;
    } Sources[] = {{"QORportMA", "MA-"}, {"QORportSD", "SD-"}, {"QORportSD2", "SD2-"},
                   {"QORportAE", "AE-"}, {"QORportAN", "AN-"}, {"QORportAo", "Ao-"}};
    pLine[0] = '\0';
    for (const auto& S : Sources) {
        if (std::strcmp(pAssign, S.pKey) != 0) continue;
        const char* pChannel = TextOf(pElement, S.pKey);
        std::snprintf(pLine, LineSize, "%s%s", S.pPrefix, pChannel != nullptr ? pChannel : "");
        return;
    }
}

// Applies one channel's configuration: two text lines, the meter position flags and the mute. A
// missing screen, mix type or port assignment ends it before anything is sent to the display.
void processAssignQORPort(json_t* pElement) {
    json_error_t Error;
    const char* pScreen = nullptr;
    if (json_unpack_ex(pElement, &Error, 0, "{s:s}", "QORscreen", &pScreen) != 0) {
        std::printf("OLED Mix Scr request json_unpack_ex json_err: %d error text: %s \n", -1, Error.text);
        return;
    }
    long Screen = 0;
    // The number arrives as text. Anything outside 1 to 16 is ignored, which keeps Entry within 0
    // to 15.
    if (!DecimalIn(pScreen, 1, 16, &Screen)) return;
    if (ChannelOwnedByMaster(Screen)) return;
    // The configuration numbers 16 channels even on an 8-screen unit, so the entry comes straight
    // from the number and not from DispMgr_EntryOfScreen.
    int Entry = static_cast<int>(Screen) - 1;

    char Line1[LINE_SIZE] = "";
    char Line2[LINE_SIZE] = "";
    const char* pLabel1 = TextOf(pElement, "QORportLabel1");
    const char* pLabel2 = TextOf(pElement, "QORportLabel2");
    if (!Blank(pLabel1)) CopyCut(Line1, sizeof(Line1), pLabel1);
    if (!Blank(pLabel2)) CopyCut(Line2, sizeof(Line2), pLabel2);
    // The source takes the first line without a label. With both labels filled it stays null and
    // the source is not shown.
    char* pSourceLine = nullptr;
    if (Blank(pLabel1))
        pSourceLine = Line1;
    else if (Blank(pLabel2))
        pSourceLine = Line2;

    const char* pMixType = nullptr;
    if (json_unpack_ex(pElement, &Error, 0, "{s:s}", "QORmixType", &pMixType) != 0) {
        std::printf("OLED Mix request json_unpack_ex json_err: %d error text: %s \n", -1, Error.text);
        return;
    }
    // A reference into the shared meter data, so the flags go out with the next meter frame. Left
    // is 2, right is 1, and 3 means both.
    uint8_t& Flags = gtx->Zmq_Meters.position[Entry];
    Flags = 0;
    if (std::strcmp(pMixType, "QORmixStereo") == 0) {
        std::printf("DispMgr: WARNING: Config Mix is STEREO\n");
        Flags = 3;
    } else if (std::strcmp(pMixType, "QORmixMono") == 0) {
        const char* pMono = nullptr;
        if (json_unpack_ex(pElement, &Error, 0, "{s:s}", "QORmixMono", &pMono) != 0) {
            std::printf("OLED Mix request json_unpack_ex json_err: %d error text: %s \n", -1, Error.text);
            return;
        }
        if (std::strcmp(pMono, "Left Front") == 0) {
            Flags = 2;
        } else if (std::strcmp(pMono, "Right Front") == 0) {
            Flags = 1;
        } else if (std::strcmp(pMono, "Center") == 0 || std::strcmp(pMono, "L/R") == 0) {
            Flags = 3;
        } else {
            std::printf("DispMgr: Unknown Mono Config option %s\n", pMono);
            // An unknown mono option is shown as left, the same value as "Left Front".
            Flags = 2;
        }
    } else {
        std::printf("DispMgr: Unknown MixType: %s\n", pMixType);
        // Flags stay 0 for an unknown mix, and the texts replace any labels. The source step below
        // may still overwrite one of them.
        CopyCut(Line1, sizeof(Line1), "Unk Mix");
        CopyCut(Line2, sizeof(Line2), "XX-xx");
    }

    const char* pAssign = nullptr;
    if (json_unpack_ex(pElement, &Error, 0, "{s:s}", "assignQORport", &pAssign) != 0) {
        std::printf("OLED Port Type json_unpack_ex json_err: %d error text: %s \n", -1, Error.text);
        return;
    }
    // The source, when a label leaves room for it, shows even beside an unknown mix.
    if (pSourceLine != nullptr) {
        if (std::strcmp(pAssign, "QORportXX") == 0) {
            // An unassigned port replaces both lines, including a label that filled one of them.
            CopyCut(Line1, sizeof(Line1), " None ");
            CopyCut(Line2, sizeof(Line2), "XX-xx");
        } else {
            placeSourceString(pElement, pAssign, pSourceLine, LINE_SIZE);
        }
    }

    // Stays 1 when the key is missing, so such a channel takes the value 1. A negative value means
    // leave the mute alone, both in the table and on the display.
    long Mute = 1;
    const char* pMute = TextOf(pElement, "QORmute");
    if (pMute == nullptr) {
        std::printf("OLED Mix Mute request missing\n");
    } else if (!DecimalIn(pMute, -1000000, 1000000, &Mute)) {
        std::printf("DispMgr: Config mute %s is not a number\n", pMute);
        Mute = -1;
    }
    if (Mute >= 0 && Mute != System_MuteStatus[Entry]) System_MuteStatus[Entry] = static_cast<int32_t>(Mute);

    // Two channels share a screen on an 8-screen unit: 3 and 4 both give 2, as (3 + 1) / 2 and (4
    // + 1) / 2 do in whole numbers.
    int DisplayScreen = MADI_screens == 8 ? static_cast<int>(Screen + 1) / 2 : static_cast<int>(Screen);
    pubTextToCntl(DisplayScreen, Line1, Line2);
    if (Mute >= 0) pubMuteEvent(DisplayScreen, static_cast<int>(Mute));
}

namespace {
// Applies a full configuration, one array element per channel. Two countdowns, webSetFlag and
// halvikSetFlag, span messages and decide which source an element is counted for.
void ApplySysConfig(json_t* pRoot) {
    // While the menu is up the configuration is not applied at all, so it cannot draw over the
    // menu.
    if (dispmgrMenuState != FP_MENU_INACTIVE) {
        setMeters(false);
        return;
    }
    pubDispMgr_Dim_Status();
    gtx->Zmq_Meters.position[15] |= 4;
    if (MasterShown()) {
        pubTextToCntl(MASTER0, "MASTER", "");
        DispMgr_RefreshMaster();
    }
    size_t Index = 0;
    json_t* pElement = nullptr;
    json_array_foreach(pRoot, Index, pElement) {
        // With no Halvik countdown running, the element belongs to the web configuration.
        if (halvikSetFlag < 1) {
            // A configuration that arrives before the screen count armed the
            // countdown (the first message after start) arms it here.
            if (webSetFlag < 1) webSetFlag = MADI_screens > 0 ? MADI_screens : 16;
            processAssignQORPort(pElement);
            std::printf("Web Config %d\n", webSetFlag);
            // Compares before it decrements: the element that finds 1 is the last. With 16 screens
            // that is the sixteenth, and the count is then armed for the next round. Elements that
            // processAssignQORPort ignores are counted too.
            if (webSetFlag-- == 1) {
                webSetFlag = MADI_screens > 0 ? MADI_screens : 16;
                webConfigDone = true;
                if (!startupComplete) DispMgr_SendStartupDone();
            }
        } else if (webConfigDone) {
            // Replaces the element's mute by "-1", so processAssignQORPort updates texts and flags
            // but keeps the mute the operator has set.
            json_object_set_new(pElement, "QORmute", json_string("-1"));
            processAssignQORPort(pElement);
            std::printf("Halvik Config %d\n", halvikSetFlag);
            // After the last Halvik element the web count starts afresh, so the next web
            // configuration is counted from its beginning.
            if (halvikSetFlag-- == 1) webSetFlag = MADI_screens;
        } else {
            std::printf("Skipping Halvik config until web completes\n");
        }
    }
    size_t Count = json_array_size(pRoot);
    // Also guards the index below: Count is unsigned, and Count - 1 would wrap round for an empty
    // array.
    if (Count > 0) {
        const char* pPreset = TextOf(json_array_get(pRoot, Count - 1), "QORpreset");
        if (pPreset != nullptr) CopyCut(MADI_preset, sizeof(MADI_preset), pPreset);
    }
    // No button caused this publication, so pubMasterMuteStatus reports pb_id 0 with the mute
    // table just configured.
    gtx->prevPBstatus = 0;
    pubMasterMuteStatus();
}

// Takes over the meter and master options. An element without the meter option ends the loop, so
// its master option and all later elements are not read.
void ApplySysConfigOptions(json_t* pRoot) {
    size_t Index = 0;
    json_t* pElement = nullptr;
    json_array_foreach(pRoot, Index, pElement) {
        const char* pMeters = TextOf(pElement, "qORmeters_enable");
        if (pMeters == nullptr) {
            std::printf("DispMgr: Option Meters missing\n");
            break;
        }
        // Options that arrive while the menu is open are not stored either, so the values from
        // before stay in force.
        if (dispmgrMenuState != FP_MENU_INACTIVE) continue;
        savedMetersEnable = std::strcmp(pMeters, "Y") == 0;
        setMeters(savedMetersEnable);
        const char* pMaster = TextOf(pElement, "qORmaster_enable");
        // Without the key the master option keeps its value, unlike the meter option, which is
        // required.
        if (pMaster != nullptr) savedMasterEnable = std::strcmp(pMaster, "Y") == 0;
        // An 8-screen unit always has the master, whatever the message said. lastScreen and
        // DispMgr_ButtonOfPosition depend on this flag.
        if (MADI_screens == 8) savedMasterEnable = true;
        if (savedMasterEnable && MADI_screens == 16) {
            pubTextToCntl(MASTER0, "MASTER", "");
            // Set before DispMgr_RefreshMaster, which publishes this entry and would otherwise
            // send the old state.
            System_MuteStatus[MASTER_MUTE_ENTRY] = MUTE_OFF;
            pubMuteEvent(MASTER0, MUTE_OFF);
            DispMgr_RefreshMaster();
        }
        std::printf("DispMgr: Master Enable = %s\n", savedMasterEnable ? "Enable" : "Disable");
    }
}
}  // namespace

// Applies one control message given as topic and JSON text, with no socket involved. Returns true
// for an unknown topic or a text that does not parse, and in both cases nothing has been changed.
bool DispMgr_ApplyControl(const char* pTopic, const std::string& Text) {
    static const char* const Topics[] = {
        Wire::WebServer::SysInfoTopic,          Wire::WebServer::SysConfigTopic,
        Wire::WebServer::SysConfigOptionsTopic, Wire::WebServer::SysWordsTopic,
        Wire::Messaging::ServiceStopTopic,      Wire::WebServer::ServiceStartTopic};
    int Which = -1;
    // The index in Topics is the case number in the switch below, so a topic added or moved there
    // needs the same change here and in the switch.
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(pTopic, Topics[i]) == 0) Which = i;
    if (Which < 0) {
        std::printf("DispMgr did not receive correct Web Topic %s\n", pTopic);
        return true;
    }
    json_error_t Error;
    json_t* pRoot = json_loadb(Text.data(), Text.size(), 0, &Error);
    if (pRoot == nullptr) {
        PrintParseError(Error);
        return true;
    }
    size_t Index = 0;
    json_t* pElement = nullptr;
    switch (Which) {
        case 0:
            // Not held back by the menu, so the saved addresses can change while the operator is
            // looking at them.
            json_array_foreach(pRoot, Index, pElement) processSysInfo(pElement);
            break;
        case 1:
            ApplySysConfig(pRoot);
            break;
        case 2:
            ApplySysConfigOptions(pRoot);
            break;
        case 3:
            if (dispmgrMenuState != FP_MENU_INACTIVE) break;
            json_array_foreach(pRoot, Index, pElement) {
                const char* pWords = TextOf(pElement, "QORwords");
                if (pWords == nullptr) continue;
                // The meters are hidden first, so the floor frame this publishes does not follow
                // the message text.
                setMeters(false);
                std::printf("DispMgr: Recv Web Word string %s\n", pWords);
                pubWordsToCntl(">>> System Msg <<<", pWords);
            }
            break;
        case 4:
            json_array_foreach(pRoot, Index, pElement) {
                if (json_object_get(pElement, "HwMgrFPGA") != nullptr)
                    std::printf("DispMgr: Recv Web ServiceStop FPGA.\n");
                if (json_object_get(pElement, "HwMgrMeter") != nullptr)
                    std::printf("DispMgr: Recv Web ServiceStop METER.\n");
                // Any element stops the meters, whichever service it names; the keys above affect
                // only the log.
                setMeters(false);
            }
            break;
        default:
            json_array_foreach(pRoot, Index, pElement) {
                if (json_object_get(pElement, "HwMgrMeter") == nullptr) {
                    // An empty object has no first key to name, so the size is tested before the
                    // iterator is used.
                    const char* pKey = json_object_size(pElement) > 0
                                           ? json_object_iter_key(json_object_iter(pElement))
                                           : "";
                    std::printf("DispMgr: Expected ServiceStart METER. %s\n", pKey != nullptr ? pKey : "");
                } else {
                    std::printf("DispMgr: Recv Web ServiceStart METER.\n");
                }
                // Returns to the operator's stored choice, so meters that were switched off by the
                // options stay off after a service start.
                setMeters(savedMetersEnable);
            }
            break;
    }
    // The one release for all cases. The handlers borrow from this tree, which is why they copy
    // any text they keep.
    json_decref(pRoot);
    return false;
}

bool subDispMgr_WB_Status() {
    void* pSocket = gtx->DispMgrWB_SubSocket;
    // The topic has its own buffer because it is still needed after the payload has been read.
    char Topic[256];
    if (getTopic(pSocket, Topic)) return true;
    std::string Text;
    bool TooLong = false;
    if (getNextFrameWhole(pSocket, &Text, WEB_MESSAGE_MAX, &TooLong)) {
        if (!TooLong) return true;
        // Never cut into a broken text: the whole message goes.
        std::printf("DispMgr: Web message %s longer than %zu bytes, dropped\n", Topic, WEB_MESSAGE_MAX);
        dropRestOfMessage(pSocket);
        return false;
    }
    return DispMgr_ApplyControl(Topic, Text);
}
