// The front-panel setup menu: shown on the channel screens, worked with the
// channel buttons and the knobs.
#include <Platform/Platform.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DispMgr.h"

namespace {
// In microseconds, so ShowError holds its text, and its caller, for 3 seconds.
constexpr useconds_t ERROR_SHOW_US = 3000000;

// An aggregate, so an entry written as {} has two null pointers and ShowView clears that screen.
struct ScreenText {
    const char* pLine1;  // null: the screen is cleared
    const char* pLine2;
};

// The index is the screen number minus one: entry 0 is drawn on screen 1, entry 7 on screen 8.
const ScreenText TOP_MENU[8] = {{" Set   ", "Preset "}, {"Version", "and SN "}, {" Show  ", "IP Addr"},
                                {" Reset ", "IP Addr"}, {"GetUSB ", "Configs"}, {" DHCP  ", "Static "},
                                {" Set   ", "IP Addr"}, {" Exit  ", " Menu  "}};
const ScreenText RESET_VIEW[8] = {{"Reset ", "IP? No"}, {"Reset ", "IP?Yes"}, {}, {}, {}, {}, {},
                                  {" Exit ", " Menu "}};
const ScreenText USB_VIEW[8] = {{"Rd USB", " No "},  {"Rd USB", " Yes"}, {}, {}, {}, {}, {},
                                {" Exit ", " Menu "}};
const ScreenText DHCP_VIEW[8] = {{" Set ", " DHCP "}, {" Set ", "Static"}, {}, {}, {}, {}, {},
                                 {" Exit ", " Menu "}};
const ScreenText SETIP_VIEW[8] = {{"ADDR", "<--->"},    {"<Curr", "<New"},    {"IP", "IP"},
                                  {"Type", "Type"},     {"Addr>", "Addr>"},   {"Cancel", "      "},
                                  {" Save ", " Addr "}, {" Exit &", "ReBoot"}};

// Indexed by FP_SETIP item. The order must stay the same as in SavedText here and KEYWORDS in the
// network file code, or a value would be shown under one name and written under another.
const char* const ITEM_NAMES[FP_SETIP_COUNT] = {"Addr-->", "Mask-->", "Gtwy-->", "DNS-->"};

// The model text is compared with savedProduct. Rows with an empty model match only an empty
// product, and their empty file name keeps them from ever counting as found.
const struct {
    const char* pModel;
    const char* pFile;  // empty: no presets file
} MODEL_FILES[BOARD_COUNT] = {{"qOR_VELTA", ""},
                              {"", ""},
                              {"", ""},
                              {"qOR_KORVI", "config.zdb"},
                              {"qOR_MIRNO", "presets-mirno.zdb"},
                              {"qOR_TULVA", "presets-tulva.zdb"},
                              {"qOR_KORVI_MADI", "config.zdb"},
                              {"qOR_KORVI_IP", "presets-korviaoip.zdb"}};

// On an 8-screen unit lastScreen() is 8 and the loop does not run. Otherwise it clears 9 to 15 or
// 9 to 16, depending on whether the master is enabled.
void ClearHighScreens() {
    for (int Screen = 9; Screen <= lastScreen(); ++Screen) pubClearDisp(Screen);
}

// Draws a whole eight-entry view. Each screen with text is also set to MUTE_OFF, so a mute mark
// left from channel use does not stay on a menu entry.
void ShowView(const ScreenText View[8]) {
    for (int i = 0; i < 8; ++i) {
        int Screen = i + 1;
        if (View[i].pLine1 == nullptr) {
            pubClearDisp(Screen);
            continue;
        }
        pubTextToCntl(Screen, View[i].pLine1, View[i].pLine2);
        pubMuteEvent(Screen, MUTE_OFF);
    }
    ClearHighScreens();
}

// Returns the live buffer that processSysInfo fills, not a copy. The default branch serves DNS, so
// an out-of-range item would also read as DNS.
const char* SavedText(int Item) {
    switch (Item) {
        case FP_SETIP_IPADDR:
            return savedIP;
        case FP_SETIP_MASK:
            return savedMASK;
        case FP_SETIP_GTW:
            return savedGTW;
        default:
            return savedDNS;
    }
}

// Blocks for ERROR_SHOW_US before returning, so whatever the caller publishes next cannot replace
// the text at once.
void ShowError(const char* pText) {
    pubWordsToCntl(pText, " ");
    Platform::Usleep(ERROR_SHOW_US);
}

// Exit and reboot after a save: every item not saved takes its current
// value; nothing is copied and nothing reboots unless all of it is sound.
void SaveAndReboot() {
    int32_t Items[FP_SETIP_COUNT][4];
    // All four are present, so DispMgr_WriteWorkingCopies rewrites both working copies, the
    // resolver's included, before they are installed.
    bool Present[FP_SETIP_COUNT] = {true, true, true, true};
    for (int Item = 0; Item < FP_SETIP_COUNT; ++Item) {
        // Bit number equals item number: with setipSaved at 5, items 0 and 2 come from setipValue
        // and items 1 and 3 from the current values.
        if (setipSaved & (1 << Item)) {
            std::memcpy(Items[Item], setipValue[Item], sizeof(Items[Item]));
            continue;
        }
        // A current value is only read, as SysInfo gave it: without a lease
        // the gateway is 0.0.0.0, which must not stop the operator's save.
        int Octets[4];
        // Only the form is checked here, four numbers from 0 to 255. The stricter
        // DispMgr_ValidOctets is kept for dialled values.
        if (!DispMgr_ValidAddress(SavedText(Item), Octets)) {
            std::printf("DispMgr: current %s %s is not an address, network files not written\n",
                        ITEM_NAMES[Item], SavedText(Item));
            ShowError("Error: Bad Addr: Not Saved");
            return;
        }
        for (int i = 0; i < 4; ++i) Items[Item][i] = Octets[i];
    }
    // Both calls return true on failure. The installation starts only after the working copies
    // were written, since it reads them back from disk.
    if (DispMgr_WriteWorkingCopies(Items, Present) || DispMgr_InstallNetworkFiles()) {
        ShowError("Error: IP Not Saved");
        return;
    }
    // Reached only when both system files were replaced; every failure above returns first.
    Platform::System("reboot");
}
}  // namespace

// Reports a menu result as a topic frame and a JSON frame. Choosing preset 3, for example, sends
// pb_id 1 and sub_id 3. If the topic frame fails, the payload is not attempted, so it can't go out
// without its topic.
void pubMenuItem(int Item, int Choice) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "pb_id", json_integer(Item));
    json_object_set_new(pRoot, "sub_id", json_integer(Choice));
    char* pText = json_dumps(pRoot, 0);
    json_decref(pRoot);
    if (pText == nullptr) return;
    std::printf("DM: Reboot Msg %s\n", pText);
    if (zmq_send(gtx->DispMgr_PubSocket, Wire::DisplayManager::MenuItemTopic,
                 std::strlen(Wire::DisplayManager::MenuItemTopic), ZMQ_SNDMORE) < 0 ||
        zmq_send(gtx->DispMgr_PubSocket, pText, std::strlen(pText), 0) < 0)
        std::printf("DispMgr: FpMenuItem not sent\n");
    // json_dumps hands over allocated text, which the caller has to release.
    free(pText);
}

// Offers presets 1 to 8 and marks the current one by showing its screen as muted. No entry of
// System_MuteStatus changes, so the channel mutes are untouched.
void pubPresetEvent() {
    // atoi gives 0 for text that does not start with a number, and the range check at the end then
    // leaves every screen unmarked.
    int Current = std::atoi(MADI_preset);
    for (int Screen = SCREEN1; Screen <= lastScreen(); ++Screen) {
        if (Screen <= 8) {
            char Number[12];
            std::snprintf(Number, sizeof(Number), "%d", Screen);
            pubTextToCntl(Screen, "Preset", Number);
        } else {
            pubClearDisp(Screen);
        }
        pubMuteEvent(Screen, MUTE_OFF);
    }
    // Must follow the loop, which sets each screen to MUTE_OFF and would wipe the mark.
    if (Current >= SCREEN1 && Current <= lastScreen()) pubMuteEvent(Current, MUTE_ON);
}

void pubShowCurrVersionEvent() {
    // Screen 5 is cleared along with the others because only the branch for unusual serials writes
    // to it afterwards.
    for (int Screen : {2, 5, 6, 7}) pubClearDisp(Screen);
    pubTextToCntl(1, "Version", savedVersion);
    pubMuteEvent(1, MUTE_OFF);
    size_t Len = std::strlen(savedSerial);
    // These two lengths are split after six characters: "000-0000001" shows as "000-00" and
    // "00001". A serial of exactly six leaves the second line empty.
    if (Len == 6 || Len == 11) {
        std::string Serial(savedSerial);
        pubTextToCntl(3, "Serial", Serial.substr(0, 6).c_str());
        pubTextToCntl(4, "Number", Serial.substr(6).c_str());
    } else {
        std::string Serial(savedSerial);
        // The serial goes on one screen, four characters above the rest. The size test is needed
        // because substr(4) throws on a text shorter than four.
        pubTextToCntl(5, Serial.substr(0, 4).c_str(), Serial.size() > 4 ? Serial.substr(4).c_str() : "");
        pubMuteEvent(5, MUTE_OFF);
        pubTextToCntl(3, "Serial", "??????");
        pubTextToCntl(4, "Number", " SN");
    }
    pubMuteEvent(3, MUTE_OFF);
    pubMuteEvent(4, MUTE_OFF);
    pubTextToCntl(8, " Exit ", " Menu ");
    pubMuteEvent(8, MUTE_OFF);
    ClearHighScreens();
}

void pubShowIpEvent() {
    int Octets[4];
    char Text[32];
    // A saved address that does not parse is shown as zeros; the saved text itself is not changed.
    if (DispMgr_ValidAddress(savedIP, Octets))
        std::snprintf(Text, sizeof(Text), "%d .%d .%d .%d", Octets[0], Octets[1], Octets[2], Octets[3]);
    else
        std::snprintf(Text, sizeof(Text), "0 .0 .0 .0");
    pubWordsToCntl("Curr IP Addr is", Text);
    // Exit sits on the last usable screen, 8, 15 or 16. It is sent after the words, so it is not
    // overwritten by them.
    pubTextToCntl(lastScreen(), " Exit ", " Menu ");
    pubMuteEvent(lastScreen(), MUTE_OFF);
}

// Turns the linear knob positions into the address being edited and shows it beside the current
// one. ipxType and ipxAddr keep the result until the Save button in pubMenuButton checks and
// stores it.
void subDispMgr_IPknob() {
    // Each item covers 64 knob steps: 0 to 63 is item 0, and 130 gives 130 / 64 = 2. Negatives are
    // sorted out first because -5 / 64 truncates to 0 and would select item 0.
    int Item = dxL[0] >= 0 ? dxL[0] / 64 : -1;
    if (Item < 0 || Item >= FP_SETIP_COUNT) return;
    ipxType = Item;
    static const int Knobs16[4] = {1, 2, 3, 4};
    // On an 8-screen unit the knob of a screen is at twice the screen number minus 2, as in
    // DispMgr_EntryOfScreen, so screens 2 to 5 read positions 2, 4, 6 and 8.
    static const int Knobs8[4] = {2, 4, 6, 8};
    const int* pKnobs = MADI_screens == 8 ? Knobs8 : Knobs16;
    for (int i = 0; i < 4; ++i) ipxAddr[i] = dxL[pKnobs[i]];
    pubTextToCntl(1, ITEM_NAMES[Item], "New-->");
    int Current[4];
    bool Known = DispMgr_ValidAddress(SavedText(Item), Current);
    for (int i = 0; i < 4; ++i) {
        char Line1[12];
        char Line2[12];
        if (Known)
            std::snprintf(Line1, sizeof(Line1), "%d", Current[i]);
        else
            std::snprintf(Line1, sizeof(Line1), "?");
        std::snprintf(Line2, sizeof(Line2), "%d", ipxAddr[i]);
        // Octet i is shown on screen 2 + i, above the knob that sets it; screen 1 holds the item
        // name.
        pubTextToCntl(2 + i, Line1, Line2);
    }
}

// Looks through the mount table and stops at the first match. A table that cannot be opened counts
// as not mounted.
bool DispMgr_UsbMounted() {
    FILE* pMounts = std::fopen(DispMgr_Path("/proc/mounts").c_str(), "r");
    if (pMounts == nullptr) return false;
    bool Mounted = false;
    char* pLine = nullptr;
    size_t Size = 0;
    while (!Mounted && getline(&pLine, &Size, pMounts) >= 0) {
        // Device, then the mount point: only a stick mounted at its place counts.
        const char* pPoint = std::strchr(pLine, ' ');
        // A line without a space has no mount point field.
        if (pPoint == nullptr) continue;
        ++pPoint;
        static const char USB_POINT[] = "/media/usb0";
        // The space after the name is part of the test, so "/media/usb01" does not match. It is
        // read only once the prefix matched, so a short line is not read past its end.
        Mounted = std::strncmp(pPoint, USB_POINT, sizeof(USB_POINT) - 1) == 0 &&
                  pPoint[sizeof(USB_POINT) - 1] == ' ';
    }
    // getline reuses and grows one buffer across the loop, so it is released once, here.
    free(pLine);
    std::fclose(pMounts);
    return Mounted;
}

// Returns 0 when the presets file for this product is present, -1 without a mounted stick, -3
// without the directory and -2 without the file. Each failure is shown for 3 seconds before the
// return.
int verifyUSB() {
    if (!DispMgr_UsbMounted()) {
        ShowError("Error: No USB: Try Again");
        return -1;
    }
    std::printf("USB is present\n");
    std::string Dir = DispMgr_Path("/media/usb0/tarvel");
    DIR* pDir = opendir(Dir.c_str());
    if (pDir == nullptr) {
        std::printf("USB Error : Failed to open USB directory %s\n", Dir.c_str());
        ShowError("Error: No /tarvel dir");
        return -3;
    }
    std::printf("USB: Directory OK\n");
    bool Found = false;
    while (struct dirent* pEntry = readdir(pDir)) {
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0) continue;
        struct stat Info {};
        // Directories are skipped, so one named like a presets file does not count.
        if (stat((Dir + "/" + pEntry->d_name).c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) continue;
        std::printf("USB Tarvel Dir filename: %s\n", pEntry->d_name);
        for (const auto& Row : MODEL_FILES) {
            if (std::strcmp(savedProduct, Row.pModel) != 0) continue;
            std::printf("USB Upgrade Product %s\n", Row.pModel);
            // The scan goes on after a match, so every file name on the stick is logged.
            if (Row.pFile[0] != '\0' && std::strcmp(pEntry->d_name, Row.pFile) == 0) Found = true;
        }
    }
    closedir(pDir);
    if (Found) return 0;
    ShowError("Error: /tarvel /presets -xxxx .zdb not found");
    return -2;
}

// The menu's state machine: dispmgrMenuState says which view is up and so what a button means. A
// choice is published through pubMenuItem, with 8 as the sub_id when the operator leaves without
// choosing.
void pubMenuButton(int Button) {
    switch (dispmgrMenuState) {
        case FP_MENU_INACTIVE:
            // Only the page key opens the menu from the channel screens.
            if (Button != PB_PAGE_KEY) return;
            dispmgrMenuState = FP_MENU_ACTIVE;
            // Turning the meters off publishes a last frame of floor levels, so it comes before
            // the view is drawn.
            setMeters(false);
            ShowView(TOP_MENU);
            return;
        case FP_MENU_ACTIVE:
            switch (Button) {
                case FP_MENU_SET_CONFIG:
                    dispmgrMenuState = FP_MENU_SET_CONFIG_PENDING;
                    pubPresetEvent();
                    return;
                case FP_MENU_SHOW_VERSION:
                    dispmgrMenuState = FP_MENU_SHOW_VERSION_PENDING;
                    pubShowCurrVersionEvent();
                    return;
                case FP_MENU_SHOW_IP:
                    dispmgrMenuState = FP_MENU_SHOW_IP_PENDING;
                    pubShowIpEvent();
                    return;
                case FP_MENU_IP_RESET:
                    dispmgrMenuState = FP_MENU_IP_RESET_PENDING;
                    ShowView(RESET_VIEW);
                    return;
                case FP_MENU_USB_CONFIGS:
                    dispmgrMenuState = FP_MENU_USB_CONFIGS_PENDING;
                    ShowView(USB_VIEW);
                    return;
                case FP_MENU_SEL_DHCP:
                    dispmgrMenuState = FP_MENU_SEL_DHCP_PENDING;
                    ShowView(DHCP_VIEW);
                    return;
                case FP_MENU_SET_IP:
                    // The working copies are built whole from the prefixes when
                    // something is saved; nothing of an earlier edit carries over.
                    dispmgrMenuState = FP_MENU_SET_IP_PENDING;
                    // Clearing the bits is enough to forget an earlier edit, because setipValue is
                    // only used for items whose bit is set.
                    setipSaved = 0;
                    ShowView(SETIP_VIEW);
                    return;
                default:
                    dispmgrMenuState = FP_MENU_INACTIVE;
                    pubMenuItem(8, 8);
                    setMeters(savedMetersEnable);
                    return;
            }
        case FP_MENU_SET_CONFIG_PENDING:
            dispmgrMenuState = FP_MENU_INACTIVE;
            if (Button >= 1 && Button <= 8)
                pubMenuItem(1, Button);
            else
                pubMenuItem(8, 8);
            return;
        case FP_MENU_SHOW_VERSION_PENDING:
        case FP_MENU_SHOW_IP_PENDING:
            dispmgrMenuState = FP_MENU_INACTIVE;
            pubMenuItem(8, 8);
            return;
        case FP_MENU_IP_RESET_PENDING:
            dispmgrMenuState = FP_MENU_INACTIVE;
            pubMenuItem(4, Button == FP_MENU_YES ? 2 : 8);
            return;
        case FP_MENU_USB_CONFIGS_PENDING: {
            int Choice = 8;
            // The stick is examined only after Yes. A failed check blocks for the error text and
            // then reports 8, just like No.
            if (Button == FP_MENU_YES && verifyUSB() == 0) Choice = 2;
            dispmgrMenuState = FP_MENU_INACTIVE;
            pubMenuItem(5, Choice);
            return;
        }
        case FP_MENU_SEL_DHCP_PENDING:
            dispmgrMenuState = FP_MENU_INACTIVE;
            pubMenuItem(6, Button == FP_MENU_DHCP ? 1 : Button == FP_MENU_STATIC ? 2 : 8);
            return;
        // Unlike the other views, this one stays open after a press, so several items can be saved
        // in turn. Only Cancel and Exit leave it.
        case FP_MENU_SET_IP_PENDING:
            if (Button == FP_SETIP_CANCEL) {
                std::printf("DispMgr: Cancel Item\n");
                dispmgrMenuState = FP_MENU_INACTIVE;
                pubMenuItem(7, 8);
            } else if (Button == FP_SETIP_SAVE) {
                std::printf("DispMgr: Append Addr Item to tmp_interfaces\n");
                // The knobs can dial any octets, so they are judged for the selected item here. A
                // refused address leaves the state and the earlier saves as they were, and the
                // operator can dial again.
                if (!DispMgr_ValidOctets(ipxType, ipxAddr)) {
                    std::printf("DispMgr: Address %d.%d.%d.%d refused\n", ipxAddr[0], ipxAddr[1], ipxAddr[2],
                                ipxAddr[3]);
                    pubTextToCntl(1, "Bad", "Addr");
                    return;
                }
                std::memcpy(setipValue[ipxType], ipxAddr, sizeof(ipxAddr));
                setipSaved |= 1 << ipxType;
                // The files are rewritten with everything saved so far: saving item 0 and then
                // item 2 makes the mask 1 and then 5, and the second write holds both.
                bool Present[FP_SETIP_COUNT];
                for (int Item = 0; Item < FP_SETIP_COUNT; ++Item)
                    Present[Item] = (setipSaved & (1 << Item)) != 0;
                DispMgr_WriteWorkingCopies(setipValue, Present);
            } else if (Button == FP_SETIP_EXIT || Button == FP_MENU_EXIT_16) {
                dispmgrMenuState = FP_MENU_INACTIVE;
                // Published first, because SaveAndReboot may hold the thread for an error text or
                // restart the unit.
                pubMenuItem(7, 8);
                if (setipSaved == 0)
                    std::printf("DispMgr: No IP saves, substitute Cancel for Reboot\n");
                else
                    SaveAndReboot();
            } else {
                std::printf("DispMgr: Ignore button %d\n", Button);
            }
            return;
        // An unknown state falls back to inactive, from which the page key opens the menu again.
        default:
            dispmgrMenuState = FP_MENU_INACTIVE;
            return;
    }
}
