/*
 * Turns loudness requests in JSON into settings and a command on the cLoudness singleton.
 * ParseLoudnessReqInit has to run first; until then ParseRequest refuses each text. The three
 * entry points share one pattern: parse, read the members with the helpers, write the settings,
 * and set mLuCmd last. Nothing is computed here, as mLuCmd only leaves word of what is to be done.
 */
#include "ParseLoudnessReq.h"

#include <Platform/OutsideText.h>

#include <cstdio>
#include <cstring>

#include "JsonParseUtils.h"
#include "Loudness.h"

// ParseRequest tests this for null, so the entry points use it without a test of their own once
// they have an object.
static cLoudness* pLu = nullptr;

void ParseLoudnessReqInit() { pLu = cLoudness::GetInstance(); }

// The parsed object, or null after the report.
static json_t* ParseRequest(const char* pText) {
    if (pLu == nullptr) {
        printf("PRESET ERR: Got a preset before FPGA or device class was set up.\n");
        return nullptr;
    }
    // A null pText is refused like bad JSON. On success the caller owns the object and must
    // release it.
    json_t* pRoot = pText ? JsonConvertStringToObject(pText) : nullptr;
    if (pRoot == nullptr || !json_is_object(pRoot)) {
        // The same bad text sent over and over is printed once, until a different one arrives.
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pText);
        if (Report.ShouldReport(Quoted))
            printf("PRESET ERR: Preset string could not be parsed.\n\n%s\n\n", Quoted.c_str());
        json_decref(pRoot);
        return nullptr;
    }
    return pRoot;
}

// Returns 0 for a missing or refused id. That cannot be mistaken for a cluster, because valid ids
// run from 1 to 16.
static uint32_t ReadClusterId(json_t* pRoot) {
    json_int_t Id = 0;
    if (JsonGetIntAndError("ClusterId", pRoot, &Id)) {
        printf("PRESET ERR: Loudness cluster id not sent.\n");
        return 0;
    }
    if (Id < 1 || Id > 16) {
        printf("PRESET ERR: Unrecognized invalid cluster id: 0x%llx\n", static_cast<unsigned long long>(Id));
        return 0;
    }
    return static_cast<uint32_t>(Id);
}

// A missing member is reported but does not stop the request.
static bool ReadOrigin(json_t* pRoot) {
    bool Origin = false;
    if (JsonGetBooleanAndError("OriginFromFP", pRoot, &Origin))
        printf("PRESET ERR: OriginFromFP not sent.\n");
    return Origin;
}

// The prefix among Words that Text starts with, as its index; -1 for none.
static int MatchPrefix(const char* pText, const char* const* pWords, int NumWords) {
    // The first word that fits wins and whatever follows it is ignored, so "Stopped" matches
    // "Stop". Case counts. A new word that begins with another one in the list has to stand before
    // it.
    for (int i = 0; i < NumWords; i++)
        if (strncmp(pText, pWords[i], strlen(pWords[i])) == 0) return i;
    return -1;
}

void ParseClusterSetReq(const char* pText) {
    json_t* pRoot = ParseRequest(pText);
    if (pRoot == nullptr) return;
    uint32_t Id = ReadClusterId(pRoot);
    bool Origin = ReadOrigin(pRoot);
    // With a bad id nothing is changed, not even the origin. Otherwise the program is selected
    // before the command that processes it is set.
    if (Id != 0) {
        pLu->mOriginFromFp4Prog = Origin;
        pLu->SelectProgNo(Id);
        pLu->mLuCmd = LU_CMD_PROCESS_PROGRAM;
    }
    json_decref(pRoot);
}

void ParseLoudnessCommand(const char* pText) {
    // Words and Codes are read by the same index, so "Start" at index 2 gives LU_CMD_START. Keep
    // both in step, along with the count passed to MatchPrefix.
    static const char* const Words[] = {"Stop", "Pause", "Start", "Play", "Reset", "Print"};
    static const LuCmd_e Codes[] = {LU_CMD_STOP, LU_CMD_PAUSE, LU_CMD_START,
                                    LU_CMD_PLAY, LU_CMD_RESET, LU_CMD_PRINT};
    json_t* pRoot = ParseRequest(pText);
    if (pRoot == nullptr) return;
    const char* pCmd = JsonGetString("Command", pRoot);
    if (pCmd == nullptr) {
        printf("PRESET ERR: Loudness cmd not sent.\n");
    } else {
        int Index = MatchPrefix(pCmd, Words, 6);
        if (Index < 0) {
            printf("PRESET ERR: Unrecognized loudness cmd: %s\n", OutsideText::Quote(pCmd).c_str());
        } else {
            // Written only for a recognised command, so a refused one leaves the former origin and
            // command in place.
            pLu->mOriginFromFp4Cmd = ReadOrigin(pRoot);
            pLu->mLuCmd = Codes[Index];
        }
    }
    json_decref(pRoot);
}

// A window time: missing or below 1 counts as 0, then limited to Low..High.
static uint32_t ReadWindowTime(json_t* pRoot, const char* pKey, const char* pMissing, uint32_t Low,
                               uint32_t High) {
    json_int_t Value = 0;
    if (JsonGetIntAndError(pKey, pRoot, &Value)) {
        printf("PRESET ERR: %s\n", pMissing);
        Value = 0;
    }
    // Compared as signed numbers, so a negative value is raised to Low and not taken for a huge
    // unsigned one. For the LRA window -5 gives 9 and 20000 gives 10800.
    if (Value < static_cast<json_int_t>(Low)) return Low;
    if (Value > static_cast<json_int_t>(High)) return High;
    return static_cast<uint32_t>(Value);
}

// Reads all but the origin into locals before it writes any setting. A missing or unknown member
// is reported and replaced by a default, and the rest of the configuration still applies.
void ParseLoudnessConf(const char* pText) {
    static const char* const WinWords[] = {"Momentary", "Short Term", "Custom"};
    static const char* const ModeWords[] = {"Manual", "Continuous"};
    json_t* pRoot = ParseRequest(pText);
    if (pRoot == nullptr) return;

    LoudWinType_e Win = LOUD_WIN_MOMENTARY;
    const char* pWin = JsonGetString("LoudnessWindow", pRoot);
    if (pWin == nullptr) {
        printf("PRESET ERR: Loudness win type not sent.\n");
    } else {
        // The index is cast straight to LoudWinType_e, so the order of WinWords has to follow that
        // enumeration.
        int Index = MatchPrefix(pWin, WinWords, 3);
        if (Index < 0)
            printf("PRESET ERR: Unrecognized loudness win type: %s\n", OutsideText::Quote(pWin).c_str());
        else
            Win = static_cast<LoudWinType_e>(Index);
    }

    // Continuous unless the request plainly says "Manual", which selects LOUD_MODE_START_STOP.
    teLoudModes Mode = LOUD_MODE_CONTINUOUS;
    const char* pMode = JsonGetString("Mode", pRoot);
    if (pMode == nullptr) {
        printf("PRESET ERR: Loudness mode not sent.\n");
    } else {
        int Index = MatchPrefix(pMode, ModeWords, 2);
        if (Index < 0)
            printf("PRESET ERR: Unrecognized loudness mode: %s\n", OutsideText::Quote(pMode).c_str());
        else
            Mode = Index == 0 ? LOUD_MODE_START_STOP : LOUD_MODE_CONTINUOUS;
    }

    uint32_t WinTime = ReadWindowTime(pRoot, "LoudnessWindowTime", "Loudness Win time not sent.", 1, 7200);
    uint32_t LraTime = ReadWindowTime(pRoot, "LraWindow", "LRA win time not sent.", 9, 10800);
    const uint32_t Cluster = ReadClusterId(pRoot);

    pLu->mLuMode = Mode;
    pLu->mLuWinType = Win;
    pLu->mlLuWinTime = WinTime;
    pLu->mlLraWinTime = LraTime;
    pLu->mOriginFromFp4Conf = ReadOrigin(pRoot);
    // Without a valid cluster id the former default cluster stays.
    if (Cluster != 0) pLu->mlDefaultClusterNo = Cluster;
    // Set after the settings it refers to, so that they are complete when the command appears.
    pLu->mLuCmd = LU_CMD_PROCESS_LUCONF;
    json_decref(pRoot);
}
