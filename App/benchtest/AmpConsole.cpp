/*
 * Turns single-letter actions into speaker settings published to the hardware manager. Init runs
 * once, frees the web server's port, opens the publisher on it and sends the defaults; TakeAction
 * then handles each key. A key first changes the member that holds the setting, then publishes
 * that member and prints the result, so the members mirror what was last sent. Nothing is read
 * back from the hardware manager.
 */
#include "AmpConsole.h"

#include <jansson.h>

#include <cstdio>

#include "Publishers.h"
#include "SystemCommand.h"

// Static, so the web process is stopped and the publisher opened once per run, however many
// console objects exist.
bool cAmpConsole::Initialised = false;

static constexpr int TONE_STEP = 2;
static constexpr int TONE_LIMIT = 12;

// Works in int and clamps before narrowing, so the result stays within -12 to 12. From 0, steps up
// give 2, 4 and so on to 12, where a further step stays at 12; an odd 11 would go to 13 and be cut
// to 12.
int8_t cAmpConsole::StepTone(int8_t Db, bool Up) {
    int Next = Db + (Up ? TONE_STEP : -TONE_STEP);
    if (Next > TONE_LIMIT) Next = TONE_LIMIT;
    if (Next < -TONE_LIMIT) Next = -TONE_LIMIT;
    return static_cast<int8_t>(Next);
}

void cAmpConsole::PrintMenu() {
    std::printf("\n\n Class D Amp Test Menu:\n\n");
    std::printf(" I = Print instructions for testing the amps.\n");
    std::printf(" S = Toggle speakers always on/mute with headphones.\n");
    std::printf(" L = Toggle low cut filter on/off.\n");
    std::printf(" T = Increase treble by 2 dB\n");
    std::printf(" R = Decrease treble by 2 dB\n");
    std::printf(" B = Increase bass   by 2 dB\n");
    std::printf(" V = Decrease bass   by 2 dB\n");
    std::printf(" F = Set amp flat (default).\n");
    std::printf(" X = Exit Amp Menu\n");
    std::printf(" ? = This Menu.\n");
}

void cAmpConsole::Prompt() {
    std::printf("\n Amp -> ");
    Flush();
}

void cAmpConsole::SendLowCut() { JsonPublishSpeaker("LowCutOn", json_boolean(LowCutOn)); }

// The hardware manager reads the speakers' muting as "SpeakerMute".
void cAmpConsole::SendAlwaysOn() {
    // The setting travels as one of two texts, not as a boolean like the low cut; the receiver has
    // to match them exactly.
    JsonPublishSpeaker("SpeakerMute",
                       json_string(SpeakersAlwaysOn ? "Never Mute" : "Mute with Headphone Insertion"));
}

void cAmpConsole::SendTone(const char* pMember, int8_t Db) { JsonPublishSpeaker(pMember, json_integer(Db)); }

// The members are reset before the sends because SendLowCut and SendAlwaysOn read them. All four
// settings go out even if unchanged, which also brings a receiver with other values into line.
void cAmpConsole::SetAmpControlsDefault() {
    LowCutOn = false;
    SpeakersAlwaysOn = false;
    TrebleDb = 0;
    BassDb = 0;
    SendLowCut();
    SendAlwaysOn();
    SendTone("TrebleDb", TrebleDb);
    SendTone("BassDb", BassDb);
    std::printf("\n\n Speaker settings are now default.\n");
}

void cAmpConsole::Init(const char* pEth0Address) {
    if (Initialised) return;
    Initialised = true;
    std::printf("\n\n Killing web process ... \n");
    // Shows the message before the command runs, as stdout may still be buffering it.
    Flush();
    SysRun("pkill python");
    // The web process needs a moment to let go of its port.
    JsonPublishWebInit(pEth0Address, 30);
    // Has to follow JsonPublishWebInit, since the defaults go out through the publisher.
    SetAmpControlsDefault();
}

// Returns true for X alone, and then without a prompt, as the menu is being left. Other keys end
// with a fresh prompt, including an empty line, which CommonAction ignores.
bool cAmpConsole::TakeAction(char Action) {
    switch (Action) {
        case 'I':
            std::printf("\n Amp Instructions: \n\n");
            std::printf(
                " - This module communicates with the HWM to control the amp.  As such, it takes over\n"
                "   the socket used by the web process.  Thus, the web process has already been\n"
                "   killed.  You will need to restart the unit once you exit this menu.\n");
            std::printf("\n");
            break;
        case 'S':
            SpeakersAlwaysOn = !SpeakersAlwaysOn;
            SendAlwaysOn();
            std::printf(SpeakersAlwaysOn ? "\n\n Speakers are on regardless of headphones.\n"
                                         : "\n\n Speakers mute when headphones plugged in.\n");
            break;
        case 'L':
            LowCutOn = !LowCutOn;
            SendLowCut();
            std::printf("\n\n Low cut is now %s\n \n", LowCutOn ? "On" : "Off");
            break;
        case 'T':
        case 'R':
            // Both keys share this branch, and the comparison gives the direction. At the limit
            // the unchanged value is sent and printed again.
            TrebleDb = StepTone(TrebleDb, Action == 'T');
            SendTone("TrebleDb", TrebleDb);
            std::printf("\n\n %s is now %+3d dB\n\n", "Treble", TrebleDb);
            break;
        case 'B':
        case 'V':
            BassDb = StepTone(BassDb, Action == 'B');
            SendTone("BassDb", BassDb);
            std::printf("\n\n %s is now %+3d dB\n\n", "Bass", BassDb);
            break;
        case 'F':
            SetAmpControlsDefault();
            break;
        // Leaving keeps the settings as last sent and starts nothing again, hence the reminder.
        case 'X':
            std::printf("\n\n Remember to restart the web process or the unit.\n");
            Flush();
            return true;
        default:
            CommonAction(Action);
            break;
    }
    Prompt();
    return false;
}
