// SFP cages: page parsing and approval tables, and the cages on the
// simulated bus switches and modules (plug, pull, software-defined pages).
#include <gtest/gtest.h>

#include <cstring>

#include "I2cBus.h"
#include "I2cBusSwitch.h"
#include "JsonPubVersions.h"
#include "RackdTestSupport.h"
#include "Sfp.h"
#include "SfpManager.h"
#include "SfpRecords.h"
#include "Sim/PeripheralChips.h"

namespace rackdtest {
namespace {

// Tests the SFP code at two levels. The page tests build a 256-byte memory image by hand, pass it
// to a parser with a cleared record and compare the fields, including that a refused page leaves
// the record as it was. The cage tests start the manager on a simulated board, describe the fitted
// modules as JSON, advance simulated time in 10 ms polls and then look at the published version
// document, the status for the FPGA and the bus journal. Cage results depend on enough polls
// having run, since identity, vitals and pages arrive over time.
struct Page {
    uint8_t Bytes[SFP_PAGE_SIZE] = {};
    // The last byte carries the page number that the parsers check before they take anything from
    // the page.
    explicit Page(uint8_t Id) { Bytes[255] = Id; }
    // Writes consecutive bytes with no bounds check, so the caller keeps At plus the number of
    // values within the page.
    void Put(unsigned At, std::initializer_list<uint8_t> Values) {
        for (uint8_t V : Values) Bytes[At++] = V;
    }
};

// Returned by value, so a case starts from a fresh record and cannot inherit fields from the one
// before.
SfpInfo_s Cleared() {
    SfpInfo_s Info;
    ClearSfpInfo(&Info, "SDI 1");
    return Info;
}

TEST(SfpPages, VitalsFromTheHalfPage) {
    struct Case {
        uint8_t TempMsb, TempLsb;
        uint8_t VccMsb, VccLsb;
        int TempC, MilliVolts;
    };
    // Temperature is a signed 16-bit number in 1/256 degree: 0x1980 is 25.5 and rounds to 26.
    // Supply is unsigned in 100 uV steps: 0x7FBC is 32700, or 3270 mV, and 0xFFFF is 6553.5 mV,
    // rounded up to 6554. The last row would fail if the supply were read as signed.
    const Case Cases[] = {
        {0xFF, 0x80, 0x80, 0xE8, -1, 3300},  // -0.5 rounds away from zero; 33000 x 100 uV
        {0x19, 0x80, 0x7F, 0xBC, 26, 3270},  // 25.5 degrees
        {0x00, 0x00, 0x00, 0x00, 0, 0},
        {0x80, 0x00, 0xFF, 0xFF, -128, 6554},
    };
    for (const Case& C : Cases) {
        SfpInfo_s Info = Cleared();
        cSfpVitals Vitals("SDI 1");
        Page Half(0);
        // High byte first, temperature at 0x60 and supply at 0x62.
        Half.Put(0x60, {C.TempMsb, C.TempLsb, C.VccMsb, C.VccLsb});
        Half.Bytes[0x70] = 0x8F;  // the low bits are not flags
        ParseVitals(&Info, &Vitals, Half.Bytes);
        EXPECT_EQ(C.TempC, Info.Vitals.TempC.Cur) << int(C.TempMsb);
        EXPECT_EQ(C.MilliVolts, Info.Vitals.VoltmV.Cur) << int(C.VccMsb);
        // 0x8F went in, so only its top bit may survive the mask.
        EXPECT_EQ(0x80, Info.Vitals.AlarmFlags);
        EXPECT_TRUE(Info.Vitals.Alarm);
        EXPECT_FALSE(Info.Vitals.Warn);
    }
}

// Builds a controller page that parses cleanly by default; callers vary the function, the DHCP
// byte or the mask to reach one rule at a time. pMask must point to at least four bytes, and it is
// copied by length because a mask contains zero bytes.
Page ControllerPage(uint8_t Function, uint8_t Dhcp, const char* pMask = "\xff\xff\xff\x00") {
    Page P(132);
    P.Bytes[131] = Function;
    P.Put(133, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
    P.Put(139, {192, 168, 7, 9});
    std::memcpy(&P.Bytes[143], pMask, 4);
    P.Put(147, {192, 168, 7, 1});
    // Copies 17 characters and no terminator, filling bytes 163 to 179 right up to the DHCP byte
    // at 180. A parser that treated the field as a C string would run on into that byte.
    std::memcpy(&P.Bytes[163], "module-with-17chr", 17);
    P.Bytes[180] = Dhcp;
    return P;
}

TEST(SfpPages, ControllerPageDhcpBits) {
    struct Case {
        uint8_t Byte;
        bool Using, Success;
    };
    // Bit 7 alone decides whether DHCP is in use. Success needs the top three bits to be 110: 0xC0
    // passes, 0xE0 fails because bit 5 is set, 0xA0 lacks bit 6, and 0x40 has bit 6 but DHCP is
    // not in use.
    for (const Case& C : {Case{0xC0, true, true}, Case{0xE0, true, false}, Case{0x40, false, false},
                          Case{0xA0, true, false}, Case{0x00, false, false}}) {
        SfpInfo_s Info = Cleared();
        Page P = ControllerPage(SFP_FPGA_2110_DECAP, C.Byte);
        EXPECT_FALSE(ParseControllerPage(&Info, P.Bytes, true));
        EXPECT_EQ(C.Using, Info.IpStatus.UsingDhcp) << int(C.Byte);
        EXPECT_EQ(C.Success, Info.IpStatus.DhcpSuccess) << int(C.Byte);
    }
}

TEST(SfpPages, ControllerPageNetworkAndFunction) {
    SfpInfo_s Info = Cleared();
    Page P = ControllerPage(SFP_FPGA_2022_7_DECAP, 0);
    EXPECT_FALSE(ParseControllerPage(&Info, P.Bytes, true));
    // Compared as raw bytes in page order: c0 a8 07 09 is 192.168.7.9.
    EXPECT_EQ(0, std::memcmp(Info.IpStatus.IpAddress, "\xc0\xa8\x07\x09", 4));
    EXPECT_EQ(0x55, Info.IpStatus.MacAddress[5]);
    // The 17-byte field keeps its terminator inside the 17-byte name.
    EXPECT_STREQ("module-with-17ch", Info.IpStatus.Name);
    EXPECT_EQ(SFP_FPGA_2022_7_DECAP, Info.FpgaSw.FpgaFunction);
    EXPECT_STREQ("SMPTE-2022-6/7", Info.FpgaSw.DescrShort);
    EXPECT_TRUE(Info.FpgaSw.Approved);
}

// An unapproved function keeps the code of the one before and clears the
// diagnostics until a known function runs again.
TEST(SfpPages, UnapprovedFunctionKeepsThePreviousCodeAndClearsDiagnosticsMeanwhile) {
    SfpInfo_s Info = Cleared();
    ASSERT_FALSE(ParseControllerPage(&Info, ControllerPage(SFP_FPGA_2022_6_DECAP, 0).Bytes, true));
    ASSERT_TRUE(Info.Hw.DiagnosticsOk);
    // Info is deliberately not cleared between rounds, so the 2022-6 code has to survive several
    // unapproved functions in a row.
    for (uint8_t Unapproved : {SFP_FPGA_BOOTING, SFP_FPGA_NAT, SFP_FPGA_2110_ENCAP, SFP_FPGA_INVALID}) {
        // False means the page itself was accepted; an unapproved function is a state of the
        // module, not a page error.
        EXPECT_FALSE(ParseControllerPage(&Info, ControllerPage(Unapproved, 0).Bytes, true));
        EXPECT_EQ(SFP_FPGA_2022_6_DECAP, Info.FpgaSw.FpgaFunction) << int(Unapproved);
        EXPECT_FALSE(Info.Hw.DiagnosticsOk) << int(Unapproved);
        EXPECT_FALSE(Info.FpgaSw.Approved);
        EXPECT_STREQ("N/A", Info.FpgaSw.Tpn);
        EXPECT_STREQ("Unknown", Info.FpgaSw.DescrShort);
        EXPECT_STREQ("Unknown", Info.FpgaSw.DescrLong);
    }
    ParseControllerPage(&Info, ControllerPage(SFP_FPGA_2110_DECAP, 0).Bytes, true);
    EXPECT_EQ(SFP_FPGA_2110_DECAP, Info.FpgaSw.FpgaFunction);
    EXPECT_TRUE(Info.Hw.DiagnosticsOk);
    EXPECT_TRUE(Info.FpgaSw.Approved);
    // A module booting when first read shows the cleared record's code.
    SfpInfo_s Fresh = Cleared();
    // Set by hand so that the clearing below is visible.
    Fresh.Hw.DiagnosticsOk = true;
    ParseControllerPage(&Fresh, ControllerPage(SFP_FPGA_NAT, 0).Bytes, true);
    // The page said NAT, yet the record shows BOOTING, because there was no earlier approved
    // function to keep and the code is still that of the cleared record.
    EXPECT_EQ(SFP_FPGA_BOOTING, Fresh.FpgaSw.FpgaFunction);
    EXPECT_FALSE(Fresh.Hw.DiagnosticsOk);
}

TEST(SfpPages, RefusedControllerPagesChangeNothing) {
    struct Case {
        uint8_t Id;
        const char* pMask;
        const char* pLine;
    };
    // The first row has a good body under the wrong page number, the second the right number with
    // a mask whose one bits are not contiguous.
    const Case Cases[] = {
        {133, "\xff\xff\xff\x00", "Wrong page indicated in ParseControllerPage(): 0x85."},
        {132, "\xff\x00\xff\x00", "Invalid netmask: 255.0.255.0"},
    };
    for (const Case& C : Cases) {
        SfpInfo_s Info = Cleared();
        // Differs from the function in the page, so a parser that stored the function before
        // finding the fault would be caught.
        Info.FpgaSw.FpgaFunction = SFP_FPGA_2022_6_DECAP;
        Page P = ControllerPage(SFP_FPGA_2110_DECAP, 0xC0, C.pMask);
        // Overwrites the number that ControllerPage set, and leaves the other bytes alone.
        P.Bytes[255] = C.Id;
        bool Refused = false;
        const std::string Out = Captured([&] { Refused = ParseControllerPage(&Info, P.Bytes, true); });
        EXPECT_TRUE(Refused);
        EXPECT_NE(std::string::npos, Out.find(C.pLine)) << Out;
        EXPECT_EQ(SFP_FPGA_2022_6_DECAP, Info.FpgaSw.FpgaFunction);
        EXPECT_FALSE(Info.IpStatus.UsingDhcp);
    }
}

// Lays out up to four personalities from byte 136, 11 bytes apart, so they start at 136, 147, 158
// and 169. Only the first seven bytes of an entry are filled: the id, two revision bytes and a
// four-byte tag, high byte first. Current goes to byte 130.
Page ProgramPage(std::initializer_list<uint8_t> Ids, uint8_t Current) {
    Page P(250);
    P.Bytes[130] = Current;
    unsigned At = 136;
    for (uint8_t Id : Ids) {
        P.Put(At, {Id, 2, 7, 0x12, 0x34, 0x56, 0x78});
        At += 11;
    }
    return P;
}

TEST(SfpPages, ProgramPagePersonalities) {
    SfpInfo_s Info = Cleared();
    Page P = ProgramPage({4, 7, 255, 2}, 1);
    EXPECT_FALSE(ParseProgramPage(&Info, P.Bytes));
    EXPECT_EQ(1, Info.ActivePersIndex);
    EXPECT_STREQ("SMPTE-2110-NMOS", Info.Pers[0].DescrShort);
    EXPECT_TRUE(Info.Pers[0].Approved);
    EXPECT_EQ(0x12345678u, Info.Pers[0].RevTag);
    EXPECT_EQ(7, Info.Pers[0].RevMinor);
    // Id 7 is accepted and stored, but it is in no approval entry, so it is described as Unknown.
    // Id 255 marks an empty slot, which is a different outcome.
    EXPECT_EQ(7, Info.Pers[1].ProductId);
    EXPECT_STREQ("Unknown", Info.Pers[1].DescrShort);
    EXPECT_FALSE(Info.Pers[1].Approved);
    EXPECT_STREQ("Empty", Info.Pers[2].DescrShort);
    EXPECT_STREQ("SMPTE-2022-6", Info.Pers[3].DescrShort);
}

TEST(SfpPages, AnyValidCurrentPersonalityKeepsThePage) {
    // 255 is what a module reports with no personality running.
    for (uint8_t Current : {0, 3, 4, 9, 16, 255}) {
        SfpInfo_s Info = Cleared();
        // Starts as true, so the test fails if the parser's result is never stored.
        bool Refused = true;
        const std::string Out = Captured([&] {
            Refused = ParseProgramPage(&Info, ProgramPage({4, 2, 255, 9}, Current).Bytes);
        });
        EXPECT_FALSE(Refused) << int(Current) << Out;
        EXPECT_EQ(Current, Info.ActivePersIndex);
        EXPECT_STREQ("SMPTE-2110-NMOS", Info.Pers[0].DescrShort);
        EXPECT_STREQ("SMPTE-2022-6", Info.Pers[1].DescrShort);
        EXPECT_STREQ("Empty", Info.Pers[2].DescrShort);
        EXPECT_STREQ("SMPTE-2022-6/7", Info.Pers[3].DescrShort);
        EXPECT_EQ(std::string::npos, Out.find("SFP_ERROR")) << Out;
        // Only 0 to 3 name a slot.
        const SfpApprPers_s* pActive = GetActivePersonality(&Info);
        // Callers have to handle a null result: the stored index may be valid and still name no
        // slot, as with 4 or 255.
        if (Current < SFP_NUM_PERSONALITIES) {
            EXPECT_EQ(&Info.Pers[Current], pActive) << int(Current);
        } else {
            EXPECT_EQ(nullptr, pActive) << int(Current);
        }
    }
}

TEST(SfpPages, RefusedProgramPagesStoreNothing) {
    struct Case {
        Page P;
        const char* pLine;
    };
    // Element ids are printed in hex, so 0x20 appears as 20. Slots report as index 0 to 3 and the
    // current personality as index 4. 0x11 is one above the highest current value accepted in the
    // test before.
    const Case Cases[] = {
        {ProgramPage({4, 0x20, 255, 255}, 0), "SFP_ERROR : INVALID Element ID: 20 for index 1"},
        {ProgramPage({4, 4, 4, 4}, 0x11), "SFP_ERROR : INVALID Element ID: 11 for index 4"},
        {ProgramPage({4, 4, 4, 4}, 0xFE), "SFP_ERROR : INVALID Element ID: fe for index 4"},
        {Page(132), "Wrong page indicated in ParseProgramPage(): 0x84."},
    };
    for (const Case& C : Cases) {
        SfpInfo_s Info = Cleared();
        Info.ActivePersIndex = 2;
        bool Refused = false;
        const std::string Out = Captured([&] { Refused = ParseProgramPage(&Info, C.P.Bytes); });
        EXPECT_TRUE(Refused) << C.pLine;
        EXPECT_NE(std::string::npos, Out.find(C.pLine)) << Out;
        EXPECT_EQ(2, Info.ActivePersIndex);
        // In the first row slot 0 holds the valid id 4 and only slot 1 is bad, yet slot 0 stays
        // Empty. All ids therefore have to be checked before the first one is stored.
        EXPECT_STREQ("Empty", Info.Pers[0].DescrShort);
    }
}

TEST(SfpApproval, ListsMatchNameAndPartIgnoringCase) {
    struct Case {
        const char* pVendor;
        const char* pPart;
        const SfpApprHw_s* pList;
        // Length of pList, which is passed separately because the list arrives as a bare pointer.
        unsigned Size;
        bool Approved;
        const char* pShort;
        bool SwDefined;
    };
    // The same AVAGO part appears twice: approved against the MADI list, unknown against the SDI
    // list. Approval belongs to the pair of module and cage.
    const Case Cases[] = {
        {"Embrionix", "eb22lcsd-sm", ApprovedSfpsSdiHw, 7, true, "Software-Defined", true},
        {"GENNUM", "GO2917-CM", ApprovedSfpsSdiHw, 7, true, "SDI", false},
        {"AVAGO", "HFBR-57E0ALZ", ApprovedSfpsHwMadi, 2, true, "MADI Optical", false},
        {"AVAGO", "HFBR-57E0ALZ", ApprovedSfpsSdiHw, 7, false, "Unknown", false},  // not for this cage
        {"ACME", "X1", ApprovedSfpsSdiHw, 7, false, "Unknown", false},
    };
    for (const Case& C : Cases) {
        SfpInfo_s Info = Cleared();
        snprintf(Info.Hw.VendorName, sizeof(Info.Hw.VendorName), "%s", C.pVendor);
        snprintf(Info.Hw.Vpn, sizeof(Info.Hw.Vpn), "%s", C.pPart);
        // The revision plays no part in the match and must come through the approval unchanged.
        snprintf(Info.Hw.Rev, sizeof(Info.Hw.Rev), "%s", "C2");
        bool Unknown = false;
        const std::string Out = Captured([&] { Unknown = SfpApproveHw(&Info, C.pList, C.Size); });
        EXPECT_EQ(C.Approved, Info.Hw.Approved) << C.pPart;
        // The return value is the opposite of approval: true means no list entry matched.
        EXPECT_EQ(!C.Approved, Unknown) << C.pPart;
        EXPECT_STREQ(C.pShort, Info.Hw.DescrShort) << C.pPart;
        EXPECT_EQ(C.SwDefined, Info.Hw.SwDefined) << C.pPart;
        EXPECT_STREQ("C2", Info.Hw.Rev) << C.pPart;
        // Exactly one report for an unknown module and none for an approved one.
        EXPECT_EQ(C.Approved ? 0u : 1u, CountOf(Out, "has an unknown module installed.")) << Out;
        if (!C.Approved) {
            EXPECT_NE(std::string::npos, Out.find(std::string("Vendor P/N : ") + C.pPart)) << Out;
        }
    }
}

// The three cages on the simulated switches, ticked as the device set does.
class SfpCages : public BoardFixture {
protected:
    // The buses have to be initialised on the simulated board before the manager is created on top
    // of them.
    void SetUp() override {
        BoardFixture::SetUp();
        InitI2cBusses();
        SfpmCreate();
    }
    // Undoes SetUp in reverse order. Dropping the published document as well keeps the records of
    // one test out of the next.
    void TearDown() override {
        SfpmCleanup();
        cJsonPubVersions::DeleteInstance();
        BoardFixture::TearDown();
    }
    // One tick is 10 ms of simulated time, so Run(30) covers 300 ms. The MSA state is handed over
    // before the module step, so a change of Sdi2Msa already applies to that step. The printed
    // text of the whole run is returned.
    std::string Run(int Ticks, bool Sdi2Msa = true) {
        return Captured([&] {
            for (int i = 0; i < Ticks; i++) {
                Sim::Clock::AdvanceMs(10);
                const SfpDataFromFpga_s Msa = {true, Sdi2Msa};
                SfpmUpdateMsaStatus(&Msa);
                SfpmUpdateModuleStatus();
            }
        });
    }
    // Changes what is plugged in behind one bus switch: 0x77 carries SDI 1 and MADI, 0x70 carries
    // SDI 2. A null entry stands for an empty cage. The manager notices only in later ticks, so a
    // Run has to follow.
    void Describe(uint8_t Switch, const char* pCages) {
        JsonPtr Desc = ParseJson(std::string("{\"cages\": ") + pCages + "}");
        Chip<Sim::BusSwitchChip>(0, Switch)->UpdateFromJson(Desc.get());
    }
    // The pointer is borrowed from the published document, so look it up again after a Run instead
    // of holding on to it.
    const json_t* Record(const char* pCage) {
        return json_object_get(cJsonPubVersions::GetInstance()->Document(), pCage);
    }
    // A missing group, a missing key and a value that is not a string all come back as "", so a
    // comparison fails plainly instead of reading through null.
    static std::string Text(const json_t* p, const char* pPath1, const char* pPath2) {
        const json_t* pValue = json_object_get(json_object_get(p, pPath1), pPath2);
        return json_is_string(pValue) ? json_string_value(pValue) : "";
    }
};

TEST_F(SfpCages, FittedModulesAreReadApprovedAndPublished) {
    Run(30);
    for (const char* pCage : {"SDI 1", "SDI 2", "MADI"}) {
        const json_t* pRecord = Record(pCage);
        ASSERT_NE(nullptr, pRecord) << pCage;
        EXPECT_TRUE(json_is_true(json_object_get(pRecord, "Present"))) << pCage;
        EXPECT_TRUE(json_is_true(json_object_get(pRecord, "Fully Approved"))) << pCage;
        EXPECT_NE(nullptr, json_object_get(pRecord, "Vitals")) << pCage;
    }
    // The module pads its texts with spaces.
    EXPECT_EQ("GENNUM", Text(Record("SDI 1"), "Hw Info", "Vendor Name"));
    EXPECT_EQ("GO2917-CM", Text(Record("SDI 2"), "Hw Info", "Vendor Pn"));
    EXPECT_EQ("FINISAR CORP.", Text(Record("MADI"), "Hw Info", "Vendor Name"));
    EXPECT_EQ(37,
              json_integer_value(json_object_get(json_object_get(Record("SDI 2"), "Vitals"), "Max Deg C")));
    const SfpHwVitals_s* pVitals = GetSfpVitalPtr(SFP_MADI);
    EXPECT_EQ(3290, pVitals->VoltmV.Cur);
    // Zeroed first, so the flags expected as true must have been filled in by the manager.
    SfpStatusToFpga_s Status{};
    SfpmGetSfpStatusForFpga(SFP_SDI_1, &Status);
    EXPECT_TRUE(Status.Present);
    EXPECT_TRUE(Status.IgnoreCd);
    // At most one cage is on the bus after every step.
    EXPECT_EQ(0, Chip<Sim::BusSwitchChip>(0, 0x77)->Control());
    EXPECT_EQ(0, Chip<Sim::BusSwitchChip>(0, 0x70)->Control());
}

TEST_F(SfpCages, PullingAModuleRestoresTheEmptyRecordAndPluggingPublishesIt) {
    Run(30);
    Describe(0x77, R"({"SDI 1": null, "MADI": {"vendor": "FINISAR CORP.", "part": "FTLF1323P1BTR"}})");
    Run(30);
    const json_t* pEmpty = Record("SDI 1");
    ASSERT_NE(nullptr, pEmpty);
    // Three keys is the whole empty record; hardware details and vitals of the pulled module must
    // be gone. The output shows the record if something was left behind.
    EXPECT_EQ(3u, json_object_size(pEmpty)) << json_dumps(pEmpty, 0);
    EXPECT_TRUE(json_is_false(json_object_get(pEmpty, "Present")));
    EXPECT_TRUE(json_is_false(json_object_get(pEmpty, "Software-Defined")));
    EXPECT_TRUE(json_is_false(json_object_get(pEmpty, "Fully Approved")));
    SfpStatusToFpga_s Status{};
    SfpmGetSfpStatusForFpga(SFP_SDI_1, &Status);
    EXPECT_FALSE(Status.Present);

    Describe(0x77, R"({"SDI 1": {"vendor": "ACME", "part": "UNKNOWN-1"}, "MADI": {"vendor": "FINISAR CORP.",
                       "part": "FTLF1323P1BTR"}})");
    const std::string Out = Run(30);
    EXPECT_NE(std::string::npos, Out.find("SFP_ERROR : Sfp Cage SDI 1 has an unknown module installed."))
        << Out;
    EXPECT_TRUE(json_is_true(json_object_get(Record("SDI 1"), "Present")));
    // Present and approved are separate: an unknown module is still published with its vendor
    // data.
    EXPECT_TRUE(json_is_false(json_object_get(Record("SDI 1"), "Fully Approved")));
    EXPECT_EQ("ACME", Text(Record("SDI 1"), "Hw Info", "Vendor Name"));
}

TEST_F(SfpCages, SoftwareDefinedModuleReadsBothPages) {
    Describe(0x70, R"({"SDI 2": {"vendor": "EMBRIONIX", "part": "EB22LCSD-SM", "function": 4,
                       "address": "10.1.2.3", "dhcp": 192, "personalities": [4, 7, 255, 255], "active": 0}})");
    // Two pages, each with a 10 s settle after it reads ready.
    Run(2300);
    const json_t* pRecord = Record("SDI 2");
    ASSERT_NE(nullptr, pRecord);
    EXPECT_TRUE(json_is_true(json_object_get(pRecord, "Software-Defined")));
    // Personality 7 in slot 1 is unknown, but slot 0 is the active one, so the module still counts
    // as fully approved.
    EXPECT_TRUE(json_is_true(json_object_get(pRecord, "Fully Approved")));
    EXPECT_EQ("SMPTE-2110-NMOS", Text(pRecord, "Fpga", "Descr Short"));
    EXPECT_EQ("10.1.2.3", Text(pRecord, "Network Config", "Address"));
    EXPECT_EQ("sfp-module", Text(pRecord, "Network Config", "Name"));
    const json_t* pPers = json_object_get(pRecord, "Personality");
    ASSERT_EQ(4u, json_array_size(pPers));
    const json_t* pSecond = json_array_get(pPers, 1);
    EXPECT_STREQ("Unknown", json_string_value(json_object_get(pSecond, "Descr Short")));
    EXPECT_EQ(7, json_integer_value(json_object_get(pSecond, "Id")));
    EXPECT_STREQ("SMPTE-2110-NMOS",
                 json_string_value(json_object_get(json_array_get(pPers, 0), "Descr Short")));
}

// The cages start together on one bus; their identity, half-page and page
// reads are long transfers, and no 10 ms poll may carry two of them.
TEST_F(SfpCages, LongModuleReadsOfTheCagesFallIntoDifferentPolls) {
    struct Case {
        const char* pSdi2;  // the module in cage SDI 2, over the default one
        int Polls;
        int HalfPagesAtLeast;
        int PagesAtLeast;
    };
    // At 10 ms a poll the rows cover 11 s and 26 s. The longer one gives the software-defined
    // module time to have both of its pages read.
    const Case Cases[] = {
        {nullptr, 1100, 6, 0},
        {R"({"SDI 2": {"vendor": "EMBRIONIX", "part": "EB22LCSD-SM", "function": 4, "personalities": [4, 255,
             255, 255], "active": 0}})",
         2600, 7, 2},
    };
    for (const Case& C : Cases) {
        // The fixture has already prepared the board for the first row. Later rows rebuild it by
        // hand so that the cages start together again; the framework's own TearDown then matches
        // the last SetUp.
        if (&C != Cases) {
            TearDown();
            SetUp();
        }
        if (C.pSdi2 != nullptr) Describe(0x70, C.pSdi2);
        Sim::Journal& Journal = Sim::Board::Instance().GetJournal();
        int HalfPages = 0, Pages = 0, Crowded = 0;
        for (int t = 0; t < C.Polls; t++) {
            // Emptied before each poll, so the entries examined below belong to that single 10 ms
            // step.
            Journal.Clear();
            Run(1);
            int Long = 0;
            for (const Sim::JournalEntry& E : Journal.For("/dev/i2c-0")) {
                if (E.Kind != Sim::XferKind::I2cRead) continue;
                // Address 0x51 serves both the half page with the vitals and the full pages, so
                // the length of the read tells them apart.
                if (E.Address == 0x51 && E.Rx.size() == SFP_HALF_PAGE_SIZE) HalfPages++, Long++;
                if (E.Address == 0x51 && E.Rx.size() == SFP_PAGE_SIZE) Pages++, Long++;
                // An identity is three reads; its last, the revision, counts it.
                if (E.Address == 0x50 && E.Rx.size() == 4) Long++;
            }
            // Counts polls that carried more than one long read, whichever cages they came from.
            if (Long > 1) Crowded++;
        }
        const std::string Which = C.pSdi2 != nullptr ? "software-defined SDI 2" : "default board";
        EXPECT_EQ(0, Crowded) << Which;
        // The minimum counts keep the test from passing on an idle bus, where no poll could ever
        // be crowded.
        EXPECT_LE(C.HalfPagesAtLeast, HalfPages) << Which;
        EXPECT_LE(C.PagesAtLeast, Pages) << Which;
    }
}

TEST_F(SfpCages, PageThatNeverLoadsIsGivenUpWithBothMethods) {
    Describe(0x70, R"({"SDI 2": {"vendor": "EMBRIONIX", "part": "EB22LCSD-SM", "page_ready": "never"}})");
    const std::string Out = Run(4500);
    // Controller page: old then new method; program page: the same again.
    EXPECT_EQ(4u, CountOf(Out, "Page load timeout old method. Trying new method")) << Out;
    EXPECT_TRUE(json_is_true(json_object_get(Record("SDI 2"), "Present")));
    // Written as "not true" so that a record without this key passes too.
    EXPECT_FALSE(json_is_true(json_object_get(Record("SDI 2"), "Fully Approved")));
}

TEST_F(SfpCages, NewReadyMethodIsKeptForLaterPages) {
    Describe(0x70, R"({"SDI 2": {"vendor": "EMBRIONIX", "part": "EB22LCSD-SM", "page_ready": "new"}})");
    const std::string Out = Run(4500);
    // One timeout in all: the first page falls back to the new method, and the second page uses it
    // at once instead of waiting for the old one to time out again.
    EXPECT_EQ(1u, CountOf(Out, "Page load timeout old method. Trying new method")) << Out;
    EXPECT_EQ("SMPTE-2110-NMOS", Text(Record("SDI 2"), "Fpga", "Descr Short"));
}

TEST_F(SfpCages, NonMsaModuleIsReachedOnItsOwnChannel) {
    Describe(0x70, R"({"SDI 2": {"vendor": "EMBRIONIX", "part": "EB30HD1R-LNR-AL", "msa": false}})");
    // Passing false reports SDI 2 as non-MSA, which has to agree with the "msa": false in the
    // description for the module to be found.
    Run(30, false);
    EXPECT_EQ("EB30HD1R-LNR-AL", Text(Record("SDI 2"), "Hw Info", "Vendor Pn"));
    Run(30, true);  // told MSA: the MSA channel has nobody, the cage is empty
    EXPECT_TRUE(json_is_false(json_object_get(Record("SDI 2"), "Present")));
}

TEST_F(SfpCages, FailedConnectIsAFailure) {
    // With this setting channel 0 of the switch cannot be connected, while channel 1 still can.
    JsonPtr Desc = ParseJson(R"({"cages": {}, "stuck_channels": 1})");
    Chip<Sim::BusSwitchChip>(0, 0x70)->UpdateFromJson(Desc.get());
    bool Failed = false;
    const std::string Out = Captured([&] { Failed = I2cSwitchSelect(I2cSwitchSdi2(), 0); });
    EXPECT_TRUE(Failed);
    EXPECT_NE(std::string::npos, Out.find("I2C Error : Bus switch failed for I2c Sdi2 Bus XP.")) << Out;
    // The second selection must clear Failed, which shows that one failed connect does not block
    // the switch for other channels.
    Captured([&] { Failed = I2cSwitchSelect(I2cSwitchSdi2(), 1); });
    EXPECT_FALSE(Failed);
}

}  // namespace
}  // namespace rackdtest
