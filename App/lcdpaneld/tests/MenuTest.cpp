// The setup menu: its walk, the answers it reports, the address editor and
// the network files, and the USB check.
#include <sys/stat.h>

#include "DispMgrTestBed.h"

namespace dmtest {
namespace {

// Opens every menu test on a unit of 16 screens with the master off. The helpers drive the manager
// through the bed's inputs and read its answers from the outputs, so a helper that drains an
// output also discards what an earlier step left there.
class Menu : public Bed {
protected:
    void SetUp() override {
        Bed::SetUp();
        Configure(16, false);
    }
    // Presses the page key and then each button (1-based screen buttons).
    void Walk(const std::vector<int>& Buttons) {
        PageKey();
        for (int B : Buttons) {
            // Drained before each press, so what waits on the display output after the walk comes
            // from the last button alone. An empty walk would leave the output of the page key.
            Display();
            // Screen buttons count from 1 in the walks, but the ids sent count from 0: screen
            // button 8 goes out as id 7.
            Button(B - 1);
        }
    }
    // Drains all events and keeps the pb_id and sub_id of the menu answers, so a second call
    // returns only answers given since the first.
    std::vector<std::pair<long long, long long>> MenuItems() {
        std::vector<std::pair<long long, long long>> Items;
        for (const Message& M : Only(Events(), "FpMenuItem"))
            Items.emplace_back(M.Int("pb_id"), M.Int("sub_id"));
        return Items;
    }
    bool Rebooted() {
        // The shell commands are recorded by the simulation. Only the exact text "reboot" counts,
        // so a longer command containing that word does not.
        for (const std::string& C : Sim::Shell::Recorded())
            if (C == "reboot") return true;
        return false;
    }
    // The boot prefix ends without a line break and the resolver prefix ends with one, so the
    // expected files also prove that the first generated line starts on its own line in both
    // cases. The "old" texts show whether the live files were left alone.
    void Prefixes() {
        WriteFile("/root/qor_sysapp/setip_boot_prefix_file", "auto eth0\niface eth0 inet static");
        WriteFile("/root/qor_sysapp/setip_resolv_prefix_file", "# resolver\n");
        WriteFile("/etc/network/interfaces", "old interfaces\n");
        WriteFile("/etc/resolv.conf", "old resolv\n");
    }
    // Knob 1 picks the item, knobs 2..5 the octets (16 screens).
    void Dial(int Item, const std::vector<int>& Octets) {
        std::vector<int> Linear(16, 0);
        // Each item has a band of 64 knob steps and the 6 lands inside it: item 0 gives 6, item 1
        // gives 70 and item 3 gives 198.
        Linear[0] = Item * 64 + 6;
        // Reads four octets without a check, so the caller must pass at least four. They go out as
        // dialled, even values such as 300 or -1.
        for (int i = 0; i < 4; ++i) Linear[1 + i] = Octets[i];
        Knobs(std::vector<int>(16, 0), Linear);
    }
};

// The screen buttons to press, counted from 1, and the pb_id and sub_id the single answer must
// carry.
struct WalkCase {
    std::vector<int> Buttons;
    long long Item, Choice;
};

class Answers : public Menu, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Answers, EachQuestionReportsItsAnswerAndCloses) {
    Walk(GetParam().Buttons);
    auto Items = MenuItems();
    // Exactly one answer is due for a whole walk; opening a submenu must not report anything by
    // itself.
    ASSERT_EQ(1u, Items.size());
    EXPECT_EQ(GetParam().Item, Items[0].first);
    EXPECT_EQ(GetParam().Choice, Items[0].second);
    EXPECT_EQ(FP_MENU_INACTIVE, dispmgrMenuState);
}

// A button that is no valid choice still closes the menu. Items 4 to 7 then keep their number and
// report choice 8, as in {4, 9} giving 4, 8, while the walks through items 1 to 3 report 8, 8. A
// valid choice is passed on as pressed: {1, 3} gives 1, 3.
INSTANTIATE_TEST_SUITE_P(Walks, Answers,
                         ::testing::Values(WalkCase{{1, 3}, 1, 3}, WalkCase{{1, 12}, 8, 8},
                                           WalkCase{{4, 1}, 4, 8}, WalkCase{{4, 2}, 4, 2},
                                           WalkCase{{4, 9}, 4, 8}, WalkCase{{5, 1}, 5, 8},
                                           WalkCase{{6, 1}, 6, 1}, WalkCase{{6, 2}, 6, 2},
                                           WalkCase{{6, 5}, 6, 8}, WalkCase{{2, 4}, 8, 8},
                                           WalkCase{{3, 1}, 8, 8}, WalkCase{{8}, 8, 8}, WalkCase{{16}, 8, 8},
                                           WalkCase{{7, 6}, 7, 8}));

TEST_F(Menu, TopMenuShowsItsItemsAndSwitchesMetersOff) {
    // The meters are enabled first, so that the menu has something to switch off and the exit has
    // a setting to return to.
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    Display();
    PageKey();
    auto Out = Display();
    auto Texts = Only(Out, "DispCmdText");
    // Eight texts and eight clears account for all 16 screens.
    ASSERT_EQ(8u, Texts.size());
    EXPECT_EQ(" Set   ", Texts[0].Text("Text_Line1"));
    EXPECT_EQ("Preset ", Texts[0].Text("Text_Line2"));
    EXPECT_EQ(" Exit  ", Texts[7].Text("Text_Line1"));
    EXPECT_EQ(8u, Only(Out, "DispCmdClear").size());  // screens 9..16
    EXPECT_EQ(1u, Only(Out, "DispCmdMeter").size());
    EXPECT_FALSE(metersVisibleFlag);
    Button(7);  // exit: meters back to the web setting
    EXPECT_TRUE(metersVisibleFlag);
}

TEST_F(Menu, PageKeyAndMasterAreIgnoredWhileOpen) {
    // Configured again with the master on, since the fixture leaves it off. Without a master the
    // same last button closes the menu, as the walk {16} shows.
    Configure(16, true);
    PageKey();
    // Drops the events sent so far, so the empty check at the end speaks only for the two ignored
    // presses.
    Events();
    ::testing::internal::CaptureStdout();
    PageKey();
    Button(15);
    std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("DispMgr: Ignore Page&MASTERmute"));
    EXPECT_EQ(FP_MENU_ACTIVE, dispmgrMenuState);
    EXPECT_TRUE(Events().empty());
}

TEST_F(Menu, ConfigurationWhileOpenIsIgnored) {
    PageKey();
    Display();
    // The message asks for screen 1 unmuted, with new labels. The mute status must stay 1 and no
    // text may reach the display, or the configuration would draw over the open menu.
    Control("SysConfig", R"([{"QORscreen": "1", "QORportLabel1": "A", "QORportLabel2": "B",
                             "QORmixType": "QORmixStereo", "assignQORport": "QORportXX", "QORmute": "0"}])");
    EXPECT_TRUE(Only(Display(), "DispCmdText").empty());
    EXPECT_EQ(1, System_MuteStatus[0]);
}

TEST_F(Menu, PresetViewMarksTheCurrentPreset) {
    MADI_preset[0] = '3';
    MADI_preset[1] = '\0';
    Walk({1});
    auto Out = Display();
    auto Texts = Only(Out, "DispCmdText");
    ASSERT_GE(Texts.size(), 8u);
    // The mark is a mute command on the screen with the preset's number: preset '3' must end in
    // screen 3 with mute 1. Only the last mute command is judged.
    auto Last = Only(Out, "DispCmdMute").back();
    EXPECT_EQ(3, Last.Int("QORscreen"));
    EXPECT_EQ(1, Last.Int("QORmute"));
}

TEST_F(Menu, VersionAndAddressViews) {
    Walk({2});
    auto Texts = Only(Display(), "DispCmdText");
    ASSERT_FALSE(Texts.empty());
    EXPECT_EQ("2.4.1", Texts[0].Text("Text_Line2"));
    // Closes the version view. The page key is ignored while the menu is open, so the next walk
    // could not start without this press.
    Button(0);
    Walk({3});
    auto Words = Only(Display(), "DispCmdWords");
    ASSERT_EQ(1u, Words.size());
    EXPECT_EQ("10 .1 .2 .3", Words[0].Text("Text_Line2"));
}

// A save writes only the prefix and the dialled item to the temporary file. The exit adds the
// current values for the items not dialled, copies both files to their live places and reboots.
TEST_F(Menu, SavedMaskAndDefaultsMakeBothNetworkFilesThenReboot) {
    Prefixes();
    Walk({7});
    Display();
    Dial(1, {255, 255, 255, 0});
    auto Editor = Only(Display(), "DispCmdText");
    // One turn of the knobs redraws five screens: the item's name on the first and one octet on
    // each of the next four.
    ASSERT_EQ(5u, Editor.size());
    EXPECT_EQ("Mask-->", Editor[0].Text("Text_Line1"));
    EXPECT_EQ("255", Editor[1].Text("Text_Line1"));  // the current mask 255.255.0.0
    EXPECT_EQ("0", Editor[4].Text("Text_Line2"));
    Button(6);  // save
    EXPECT_EQ("auto eth0\niface eth0 inet static\nnetmask 255.255.255.0\n",
              ReadFile("/root/qor_sysapp/tmp_interfaces"));
    Dial(1, {255, 255, 252, 0});
    Button(6);  // saved again: the latest value stands alone
    Button(7);  // exit and reboot
    const std::string Expected =
        "auto eth0\niface eth0 inet static\naddress 10.1.2.3\nnetmask 255.255.252.0\ngateway 10.1.0.1\n"
        "dns-nameservers 10.1.0.2\n";
    EXPECT_EQ(Expected, ReadFile("/root/qor_sysapp/tmp_interfaces"));
    EXPECT_EQ(Expected, ReadFile("/etc/network/interfaces"));
    EXPECT_EQ("# resolver\nnameserver 10.1.0.2\n", ReadFile("/etc/resolv.conf"));
    EXPECT_TRUE(Rebooted());
    // Two saves and the exit together make one answer, since saving does not close the menu.
    auto Items = MenuItems();
    ASSERT_EQ(1u, Items.size());
    EXPECT_EQ(7, Items[0].first);
    struct stat Info {};
    ASSERT_EQ(0, stat(Scratch("/etc/network/interfaces").c_str(), &Info));
    // The copied file must stay readable for everyone; the mask leaves just the permission bits
    // for the comparison.
    EXPECT_EQ(0644u, Info.st_mode & 0777);
}

// The name server is the one item that belongs in two files: as dns-nameservers in the interfaces
// file and as nameserver in the resolver file. The save already makes the temporary resolver file,
// and the exit copies it.
TEST_F(Menu, SavedNameServerGoesIntoBothFiles) {
    Prefixes();
    Walk({7});
    Dial(3, {8, 8, 4, 4});
    Button(6);
    EXPECT_EQ("# resolver\nnameserver 8.8.4.4\n", ReadFile("/root/qor_sysapp/tmp_resolv"));
    Button(7);
    EXPECT_NE(std::string::npos, ReadFile("/etc/network/interfaces").find("dns-nameservers 8.8.4.4\n"));
    EXPECT_EQ("# resolver\nnameserver 8.8.4.4\n", ReadFile("/etc/resolv.conf"));
}

TEST_F(Menu, ExitWithoutSaveNeitherWritesNorReboots) {
    Prefixes();
    ::testing::internal::CaptureStdout();
    // Screen button 8 leaves the editor with nothing saved, so the exit turns into a cancel and
    // the live files keep their old text.
    Walk({7, 8});
    std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("DispMgr: No IP saves, substitute Cancel for Reboot"));
    EXPECT_FALSE(Rebooted());
    EXPECT_EQ("old interfaces\n", ReadFile("/etc/network/interfaces"));
}

// Without a lease SysInfo gives gateway 0.0.0.0: only what the operator dials
// is judged, so the address dialled is saved and the current gateway kept.
TEST_F(Menu, CurrentGatewayOfZerosDoesNotStopTheSave) {
    Prefixes();
    Control("SysInfo", R"([{"QORproduct": "qOR_MIRNO", "QORmodel": 16, "QORversion": "2.4.1",
                            "QORserial": "123456", "QORip_address": "0.0.0.0", "QORip_mask": "255.255.255.0",
                            "QORip_gtw": "0.0.0.0", "QORip_dns": "0.0.0.0"}])");
    Walk({7});
    Dial(FP_SETIP_IPADDR, {10, 1, 2, 50});
    Display();
    Button(6);
    Button(7);
    // A failure at the exit would show its error as a words command, so none may appear here.
    EXPECT_TRUE(Only(Display(), "DispCmdWords").empty());
    EXPECT_TRUE(Rebooted());
    EXPECT_EQ(
        "auto eth0\niface eth0 inet static\naddress 10.1.2.50\nnetmask 255.255.255.0\ngateway 0.0.0.0\n"
        "dns-nameservers 0.0.0.0\n",
        ReadFile("/etc/network/interfaces"));
    EXPECT_EQ("# resolver\nnameserver 0.0.0.0\n", ReadFile("/etc/resolv.conf"));
}

// The same unit still refuses a gateway of zeros that the operator dials.
TEST_F(Menu, DialledGatewayOfZerosIsStillRefused) {
    Prefixes();
    Control("SysInfo", R"([{"QORproduct": "qOR_MIRNO", "QORmodel": 16, "QORversion": "2.4.1",
                            "QORserial": "123456", "QORip_address": "10.1.2.3", "QORip_mask": "255.255.0.0",
                            "QORip_gtw": "0.0.0.0", "QORip_dns": "10.1.0.2"}])");
    Walk({7});
    // The dialled gateway equals the current one, which must not let it through: a dialled value
    // is judged even when it changes nothing.
    Dial(FP_SETIP_GTW, {0, 0, 0, 0});
    Display();
    ::testing::internal::CaptureStdout();
    Button(6);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("refused")) << Out;
    // With nothing counted as saved, the exit takes the same path as a cancel.
    EXPECT_EQ(0, setipSaved);
    Button(7);
    EXPECT_FALSE(Rebooted());
    EXPECT_EQ("old interfaces\n", ReadFile("/etc/network/interfaces"));
}

// One way for the network change to fail, with the step at which the manager has to stop it.
struct FailCase {
    const char* pName;
    bool Prefix;
    const char* pGateway;  // the gateway SysInfo gave, used as its default
    int Item;              // the item dialled and saved
    std::vector<int> Octets;
    bool RefusedAtSave;  // else at the exit
};

class Failures : public Menu, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Failures, NothingIsCopiedAndTheUnitDoesNotReboot) {
    const FailCase& C = GetParam();
    Prefixes();
    if (!C.Prefix) {
        // The removal itself is asserted; with the file still there the case would pass through
        // the normal save and exit.
        ASSERT_EQ(0, std::remove(Scratch("/root/qor_sysapp/setip_boot_prefix_file").c_str()));
    }
    // Set before the editor opens, so the exit meets this gateway when it fills in the items that
    // were not dialled.
    std::snprintf(savedGTW, sizeof(savedGTW), "%s", C.pGateway);
    Walk({7});
    Dial(C.Item, C.Octets);
    Display();
    ::testing::internal::CaptureStdout();
    Button(6);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    // Knob octets that are no address are refused at the save; the rest at the exit.
    bool Refused = !Only(Display(), "DispCmdText").empty();
    EXPECT_EQ(C.RefusedAtSave, Refused) << C.pName;
    EXPECT_EQ(C.RefusedAtSave, Out.find("refused") != std::string::npos) << C.pName << Out;
    Button(7);
    auto Words = Only(Display(), "DispCmdWords");
    // Only a save that was accepted can fail at the exit, and then the error must be on the
    // display. After a refused save the exit has nothing to copy.
    if (!Refused) {
        ASSERT_EQ(1u, Words.size()) << C.pName;
        EXPECT_EQ(0u, Words[0].Text("Text_Line1").find("Error")) << C.pName;
    }
    EXPECT_FALSE(Rebooted()) << C.pName;
    EXPECT_EQ("old interfaces\n", ReadFile("/etc/network/interfaces")) << C.pName;
    EXPECT_EQ("old resolv\n", ReadFile("/etc/resolv.conf")) << C.pName;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(FailCase{"no prefix", false, "10.1.0.1", 0, {10, 0, 0, 9}, false},
                      FailCase{"gateway with a command", true, "1.2.3.4;reboot", 0, {10, 0, 0, 9}, false},
                      FailCase{"gateway with a line", true, "1.2.3.4\naddr", 0, {10, 0, 0, 9}, false},
                      FailCase{"octet out of range", true, "10.1.0.1", 0, {10, 0, 300, 9}, true},
                      FailCase{"negative octet", true, "10.1.0.1", 0, {10, -1, 0, 9}, true},
                      FailCase{"address all zeros", true, "10.1.0.1", 0, {0, 0, 0, 0}, true},
                      FailCase{"address all ones", true, "10.1.0.1", 0, {255, 255, 255, 255}, true},
                      FailCase{"mask all zeros", true, "10.1.0.1", 1, {0, 0, 0, 0}, true},
                      FailCase{"mask all ones", true, "10.1.0.1", 1, {255, 255, 255, 255}, true},
                      FailCase{"mask with a gap", true, "10.1.0.1", 1, {255, 0, 255, 0}, true},
                      FailCase{"gateway all zeros", true, "10.1.0.1", 2, {0, 0, 0, 0}, true},
                      FailCase{"name server all ones", true, "10.1.0.1", 3, {255, 255, 255, 255}, true}));

struct AddressCase {
    const char* pText;
    bool Valid;
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

// The check is called directly, without a menu or sockets. It takes exactly four decimal numbers
// from 0 to 255, with no sign, blank, leading zero or trailing text.
TEST_P(Addresses, StrictDottedQuads) { EXPECT_EQ(GetParam().Valid, DispMgr_ValidAddress(GetParam().pText)); }

// All zeros and all ones pass here although the save refuses them when dialled: this check judges
// the form of the text, not whether a unit can use the address.
INSTANTIATE_TEST_SUITE_P(Texts, Addresses,
                         ::testing::Values(AddressCase{"192.168.1.100", true}, AddressCase{"0.0.0.0", true},
                                           AddressCase{"255.255.255.255", true},
                                           AddressCase{"256.1.1.1", false}, AddressCase{"1.2.3", false},
                                           AddressCase{"1.2.3.4.5", false}, AddressCase{"01.2.3.4", false},
                                           AddressCase{"1.2.3.4 ", false}, AddressCase{" 1.2.3.4", false},
                                           AddressCase{"1..3.4", false}, AddressCase{"-1.2.3.4", false},
                                           AddressCase{"1.2.3.4;x", false}, AddressCase{"", false},
                                           AddressCase{"1000.2.3.4", false}));

// The expected result is 0 for a usable stick, -1 when nothing is mounted at the expected point,
// -2 when the model's file is missing and -3 when the folder is.
struct UsbCase {
    const char* pName;
    const char* pMounts;
    const char* pProduct;
    const char* pFile;  // null: no tarvel folder
    int Result;
};

class Usb : public Menu, public ::testing::WithParamInterface<UsbCase> {};

TEST_P(Usb, StickMustBeMountedAndHoldTheModelsFile) {
    const UsbCase& C = GetParam();
    WriteFile("/proc/mounts", C.pMounts);
    // Writing the file also creates the folder, so a null name is what separates result -3 from
    // -2.
    if (C.pFile != nullptr) WriteFile(std::string("/media/usb0/tarvel/") + C.pFile, "x");
    std::snprintf(savedProduct, sizeof(savedProduct), "%s", C.pProduct);
    EXPECT_EQ(C.Result, verifyUSB()) << C.pName;
    Walk({5, 2});
    auto Items = MenuItems();
    ASSERT_EQ(1u, Items.size());
    // The check runs a second time through the menu, where a usable stick reports the pressed
    // choice 2 and any failure reports 8, like a cancelled question.
    EXPECT_EQ(C.Result == 0 ? 2 : 8, Items[0].second) << C.pName;
}

// The stick is on the second line, so a search that stops at the first line fails.
const char MOUNTED[] = "proc /proc proc rw 0 0\n/dev/sdb1 /media/usb0 vfat rw 0 0\n";
// The last two cases do have the model's file, so their -1 proves that the mount is judged first.
// The mount point decides and not the device, and it must match whole: /media/usb0/x does not
// count as /media/usb0.
INSTANTIATE_TEST_SUITE_P(
    Sticks, Usb,
    ::testing::Values(UsbCase{"found", MOUNTED, "qOR_MIRNO", "presets-mirno.zdb", 0},
                      UsbCase{"korvi", MOUNTED, "qOR_KORVI_MADI", "config.zdb", 0},
                      UsbCase{"other model's file", MOUNTED, "qOR_TULVA", "presets-mirno.zdb", -2},
                      UsbCase{"model without file", MOUNTED, "qOR_VELTA", "config.zdb", -2},
                      UsbCase{"no folder", MOUNTED, "qOR_MIRNO", nullptr, -3},
                      UsbCase{"sda1 elsewhere", "/dev/sda1 /mnt/sda1 vfat rw 0 0\n", "qOR_MIRNO",
                              "presets-mirno.zdb", -1},
                      UsbCase{"below the point", "/dev/sdb1 /media/usb0/x vfat rw 0 0\n", "qOR_MIRNO",
                              "presets-mirno.zdb", -1}));

}  // namespace
}  // namespace dmtest
