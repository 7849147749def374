/*
 * Drives a simulated board from JSON description files and checks the outcome through the same
 * open, ioctl and transfer calls a device program would use. A test writes the file under the
 * simulation root and applies it with LoadJson, whose result is false in a condition when the load
 * succeeded. Later rewrites are taken up by ReloadIfChanged, which answers true when a new
 * description was applied, or by an ordinary device access that notices the file. Chips, GPIO
 * levels, armed faults and listeners belong to the shared board state, so the tests also check
 * what a reload must leave alone.
 */
#include <linux/spi/spidev.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "Sim/ConfigFlash.h"
#include "Sim/SimModels.h"
#include "SimTestSupport.h"

namespace {

// Keeps one description path per test and a counter for file times. The register helpers open and
// close the bus on each call, so every access also goes through the board's check of which buses
// exist.
class DescriptionTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Path = Board().SimRoot() + "/test-board.json";
    }
    // Writes the description with a modification time of its own, so every
    // rewrite counts as a change whatever the file system's time resolution.
    void WriteBoard(const std::string& Text) {
        {
            // The inner scope closes the stream before the time is set. A flush at a later close
            // would put the current time back on the file.
            std::ofstream Out(Path, std::ios::trunc);
            Out << Text;
        }
        // Both access and modification time get the same whole second: the first write is stamped
        // 1000, the second 1001, and so on.
        struct timespec Times[2] = {{1000 + Stamp, 0}, {1000 + Stamp, 0}};
        ++Stamp;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path.c_str(), Times, 0));
    }
    // Returns 0 or the errno of the failing step. The register number is written and one byte read
    // back in one combined transfer. A caller that passes pValue gets Rx[0] even after a failed
    // transfer, so WriteRead has to leave at least one byte in Rx.
    int ReadRegister(unsigned Bus, uint16_t Address, uint8_t Reg, uint8_t* pValue) {
        int Fd = OpenBus(Bus);
        if (Fd < 0) return errno;
        std::vector<uint8_t> Rx;
        errno = 0;
        int Rc = WriteRead(Fd, Address, {Reg}, 1, &Rx);
        // Taken before Close, which may overwrite errno.
        int Errno = Rc < 0 ? errno : 0;
        Platform::Close(Fd);
        if (pValue != nullptr) *pValue = Rx[0];
        return Errno;
    }
    // Register and value travel in one message with no read part. The result is 0 or an errno, as
    // in ReadRegister.
    int WriteRegister(unsigned Bus, uint16_t Address, uint8_t Reg, uint8_t Value) {
        int Fd = OpenBus(Bus);
        if (Fd < 0) return errno;
        errno = 0;
        int Rc = WriteRead(Fd, Address, {Reg, Value}, 0, nullptr);
        int Errno = Rc < 0 ? errno : 0;
        Platform::Close(Fd);
        return Errno;
    }
    std::string Path;
    long Stamp = 0;
};

// Mixes the accepted spellings on purpose: register values appear both as numbers and as hex
// texts, and the fault's errno is a name here while another test gives it as the number 5. Bus 2
// is described under "i2c" and also listed as absent.
const char FullBoard[] = R"({
  "base": "empty",
  "rack_units": 1,
  "i2c": {
    "0": {"0x3e": {"model": "sx1509", "interrupt_gpio": 69, "inputs": {"3": 1}}},
    "1": {"0x68": {"model": "regfile", "registers": {"0x00": "0x11", "0xDA": 19}, "read_only": ["0xDA"]},
          "0x50": {"model": "regfile", "size": 4096, "pointer_width": 2, "registers": {"0x100": 7}}},
    "2": {}
  },
  "claimed": {"1": ["0x1a"]},
  "absent": ["/dev/i2c-2"],
  "spi": {"2.0": {"model": "regfile", "size": 128, "read_flag": "0x80", "registers": {"0x7f": 3}}},
  "gpio": {"54": 1},
  "faults": [{"device": "/dev/i2c-1", "address": "0x68", "count": 1, "errno": "EIO"}]
})";

TEST_F(DescriptionTest, LoadsEveryKindOfEntry) {
    WriteBoard(FullBoard);
    ASSERT_FALSE(Board().LoadJson(Path));
    // The armed fault comes first.
    uint8_t Value = 0;
    EXPECT_EQ(EIO, ReadRegister(1, 0x68, 0x00, &Value));
    EXPECT_EQ(0, ReadRegister(1, 0x68, 0x00, &Value));
    EXPECT_EQ(0x11, Value);
    // A write to a read-only register is acknowledged like any other; only the read that follows
    // shows that the value is still 19.
    EXPECT_EQ(0, WriteRegister(1, 0x68, 0xDA, 0));
    EXPECT_EQ(0, ReadRegister(1, 0x68, 0xDA, &Value));
    EXPECT_EQ(19, Value);
    auto Eeprom = Board().I2c<Sim::RegisterFileChip>(1, 0x50);
    ASSERT_NE(nullptr, Eeprom);
    // Register 0x100 does not fit in one address byte, so it is only reachable with the two-byte
    // pointer and the larger size.
    EXPECT_EQ(7, Eeprom->Get(0x100));
    auto Expander = Board().I2c<Sim::Sx1509Chip>(0, 0x3e);
    ASSERT_NE(nullptr, Expander);
    // Input 3 high and all others low gives 1 << 3 = 0x0008.
    EXPECT_EQ(0x0008, Expander->InputLevels());
    // Claimed address, absent bus, a bus that is not described.
    int Fd = OpenBus(1);
    errno = 0;
    // Selecting an address that a kernel driver holds fails with EBUSY on Linux; the "claimed"
    // list reproduces that without any chip at the address.
    EXPECT_EQ(-1, Platform::Ioctl(Fd, I2C_SLAVE, reinterpret_cast<void*>(0x1a)));
    EXPECT_EQ(EBUSY, errno);
    Platform::Close(Fd);
    // The absent list wins over the empty bus 2 entry in "i2c".
    EXPECT_EQ(-1, OpenBus(2));
    EXPECT_FALSE(Board().IsDevicePresent("/dev/spidev2.1"));
    auto Fpga = std::dynamic_pointer_cast<Sim::SpiRegisterFileChip>(Board().GetSpiChip(2, 0));
    ASSERT_NE(nullptr, Fpga);
    EXPECT_EQ(3, Fpga->Get(0x7f));
    // The input level is waiting for the pin's export.
    int Export = Platform::Open("/sys/class/gpio/export", O_WRONLY);
    // The length of 3 covers both digits and the terminating null.
    ASSERT_EQ(3, Platform::Write(Export, "54", 3));
    Platform::Close(Export);
    EXPECT_EQ(1, Board().GpioLevel(54));
    EXPECT_NE(std::string::npos, Board().DescriptionJson().find("\"rack_units\": 1"));
}

// The chip is added from code, not from a description, and its pointer is compared after each
// refused load. A loader that cleared or rebuilt the board before it had checked the whole text
// would fail here.
TEST_F(DescriptionTest, BadDescriptionsLeaveTheBoardAsItWas) {
    auto Chip = std::make_shared<Sim::RegisterFileChip>();
    Board().AddI2cChip(0, 0x10, Chip);
    // Each text breaks one rule: a syntax error, a top level that is no object, an unknown base,
    // an address just past the 7-bit limit of 0x7f, an unknown model, a bus name that is no
    // number, an SPI name without the dot, an unsupported pixel depth, and a fault without a
    // device.
    const char* Texts[] = {
        "not json",
        "[1, 2]",
        R"({"base": "other"})",
        R"({"i2c": {"0": {"0x80": {"model": "regfile"}}}})",
        R"({"i2c": {"0": {"0x20": {"model": "no-such-chip"}}}})",
        R"({"i2c": {"x": {}}})",
        R"({"spi": {"20": {}}})",
        R"({"fb": {"0": {"width": 480, "height": 272, "bpp": 12}}})",
        R"({"faults": [{"count": 1}]})",
    };
    for (const char* pText : Texts) {
        WriteBoard(pText);
        EXPECT_TRUE(Board().LoadJson(Path)) << pText;
        EXPECT_EQ(Chip, Board().GetI2cChip(0, 0x10)) << pText;
    }
}

TEST_F(DescriptionTest, DefaultBoardIsTheFittedUnit) {
    Board().LoadDefault();
    for (const char* pPath :
         {"/dev/i2c-0", "/dev/i2c-1", "/dev/i2c-2", "/dev/spidev2.0", "/dev/spidev2.1", "/dev/fb0"})
        EXPECT_TRUE(Board().IsDevicePresent(pPath)) << pPath;
    auto Fpga = std::dynamic_pointer_cast<Sim::SpiRegisterFileChip>(Board().GetSpiChip(2, 0));
    ASSERT_NE(nullptr, Fpga);
    EXPECT_EQ(128u, Fpga->Size());
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Sim::ConfigFlashChip>(Board().GetSpiChip(2, 1)));
    // A description over the default changes only what it names.
    WriteBoard(R"({"spi": {"2.1": null}, "i2c": {"1": {"0x20": {"model": "regfile"}}}})");
    ASSERT_FALSE(Board().LoadJson(Path));
    EXPECT_FALSE(Board().IsDevicePresent("/dev/spidev2.1"));
    EXPECT_NE(nullptr, Board().GetSpiChip(2, 0));
    EXPECT_NE(nullptr, Board().GetI2cChip(1, 0x20));
}

// Compares two descriptions entry by entry: 0x20 is identical, 0x21 has a new register value, 0x22
// keeps an identical fault, 0x23 is added and 0x24 is marked not present.
TEST_F(DescriptionTest, ChangesApplyWithoutLosingChipState) {
    WriteBoard(R"({"base": "empty",
      "i2c": {"1": {"0x20": {"model": "regfile"}, "0x21": {"model": "regfile", "registers": {"0x01": 1}},
                    "0x22": {"model": "regfile"}, "0x24": {"model": "regfile"}}},
      "gpio": {"60": 0},
      "faults": [{"device": "/dev/i2c-1", "address": "0x22", "count": 1, "errno": 5}]})");
    ASSERT_FALSE(Board().LoadJson(Path));
    EXPECT_EQ(EIO, ReadRegister(1, 0x22, 0, nullptr));  // uses up the fault
    // Register 0x05 is in neither description, so these values survive the reload only if the
    // chips are not rebuilt.
    ASSERT_EQ(0, WriteRegister(1, 0x20, 0x05, 0xAB));
    ASSERT_EQ(0, WriteRegister(1, 0x21, 0x05, 0xCD));
    // Holding these pointers keeps the old objects alive, so a new chip cannot land at the same
    // address and make the later comparisons pass by chance.
    auto First = Board().GetI2cChip(1, 0x20);
    auto Second = Board().GetI2cChip(1, 0x21);
    Board().SetGpioInput(61, true);  // set from outside the description

    // The file still has the state that LoadJson read, so there is nothing to apply.
    EXPECT_FALSE(Board().ReloadIfChanged());
    WriteBoard(R"({"base": "empty",
      "i2c": {"1": {"0x20": {"model": "regfile"}, "0x21": {"model": "regfile", "registers": {"0x01": 2}},
                    "0x22": {"model": "regfile"}, "0x23": {"model": "regfile"},
                    "0x24": {"model": "regfile", "present": false}}},
      "gpio": {"60": 1},
      "faults": [{"device": "/dev/i2c-1", "address": "0x22", "count": 1, "errno": 5}]})");
    ASSERT_TRUE(Board().ReloadIfChanged());

    // Untouched chip: same object, state kept.
    EXPECT_EQ(First, Board().GetI2cChip(1, 0x20));
    uint8_t Value = 0;
    EXPECT_EQ(0, ReadRegister(1, 0x20, 0x05, &Value));
    EXPECT_EQ(0xAB, Value);
    // Changed chip: updated in place, its other registers kept.
    EXPECT_EQ(Second, Board().GetI2cChip(1, 0x21));
    EXPECT_EQ(0, ReadRegister(1, 0x21, 0x01, &Value));
    EXPECT_EQ(2, Value);
    EXPECT_EQ(0, ReadRegister(1, 0x21, 0x05, &Value));
    EXPECT_EQ(0xCD, Value);
    // Unplugged and plugged chips.
    EXPECT_EQ(ENXIO, ReadRegister(1, 0x24, 0, nullptr));
    EXPECT_EQ(0, ReadRegister(1, 0x23, 0, nullptr));
    // Unchanged faults are not armed again; the changed level applies.
    EXPECT_EQ(0, ReadRegister(1, 0x22, 0, nullptr));
    // The levels are read after export, which shows that pin 60 took its new level and pin 61,
    // named in no description, kept the one set by code.
    int Export = Platform::Open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_EQ(3, Platform::Write(Export, "60", 3));
    ASSERT_EQ(3, Platform::Write(Export, "61", 3));
    Platform::Close(Export);
    EXPECT_EQ(1, Board().GpioLevel(60));
    EXPECT_EQ(1, Board().GpioLevel(61));
}

// No explicit reload is called after the second write: opening the bus is itself the access that
// has to notice the file.
TEST_F(DescriptionTest, DeviceAccessNoticesAChangedFile) {
    WriteBoard(R"({"base": "empty", "i2c": {"0": {}}})");
    ASSERT_FALSE(Board().LoadJson(Path));
    EXPECT_EQ(-1, OpenBus(1));
    WriteBoard(R"({"base": "empty", "i2c": {"0": {}, "1": {"0x30": {"model": "regfile"}}}})");
    // The file is looked at no more than every 100 ms: a later access sees it.
    int Fd = -1;
    // Each failed attempt leaves Fd at -1, so only the successful open has a descriptor to close.
    ASSERT_TRUE(WaitFor([&] { return (Fd = OpenBus(1)) >= 0; }));
    Platform::Close(Fd);
    EXPECT_NE(nullptr, Board().GetI2cChip(1, 0x30));
}

TEST_F(DescriptionTest, RewriteOfTheSameSizeWithinOneClockTickIsSeen) {
    // Two writes in one tick of the file system's clock leave the same size
    // and times; the second must not be lost.
    std::vector<long> Levels;
    // The listener captures a local by reference, so it must be removed before the test returns.
    int Id = Sim::AddDescriptionListener([&Levels](const json_t* pDesc) {
        Levels.push_back(Sim::JsonMember(json_object_get(pDesc, "audio"), "level", -1));
    });
    // WriteBoard would give each rewrite a new time, so the file is written by hand here with one
    // fixed time. The three texts also have equal length, which leaves size and modification time
    // unable to tell them apart.
    struct timespec Times[2] = {{5000, 0}, {5000, 0}};
    for (const char* pText :
         {R"({"audio": {"level": -20}})", R"({"audio": {"level": -23}})", R"({"audio": {"level": -24}})"}) {
        {
            std::ofstream Out(Path, std::ios::trunc);
            Out << pText;
        }
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path.c_str(), Times, 0));
        // Levels is empty only until the first load has called the listener, so the first text
        // goes through LoadJson and the other two through ReloadIfChanged.
        if (Levels.empty()) {
            ASSERT_FALSE(Board().LoadJson(Path));
        } else {
            EXPECT_TRUE(Board().ReloadIfChanged()) << pText;
        }
    }
    EXPECT_FALSE(Board().ReloadIfChanged());  // nothing new since
    Sim::RemoveDescriptionListener(Id);
    EXPECT_EQ((std::vector<long>{-20, -23, -24}), Levels);
}

TEST_F(DescriptionTest, RegisteredModelsReceiveTheirDescription) {
    std::string Seen;
    Sim::RegisterChipModel("fan-test", [&Seen](const json_t* pDesc) -> std::shared_ptr<Sim::I2cChip> {
        // The label must be a text: json_string_value returns null for a missing or non-text
        // member, and a std::string cannot be assigned from null.
        Seen = json_string_value(json_object_get(pDesc, "label"));
        auto Chip = std::make_shared<Sim::RegisterFileChip>(64);
        // The text "0x20" becomes the number 0x20 and is stored in register 0, so a bus read of
        // that register tells which description built the chip.
        Chip->Set(0, static_cast<uint8_t>(Sim::JsonMember(pDesc, "rpm_reg", 0)));
        return Chip;
    });
    WriteBoard(R"({"i2c": {"2": {"0x2f": {"model": "fan-test", "label": "rear", "rpm_reg": "0x20"}}}})");
    ASSERT_FALSE(Board().LoadJson(Path));
    // A chip is made on its first use, from the description then in force: a
    // process that never reaches it does not pay for it.
    EXPECT_EQ("", Seen);
    WriteBoard(R"({"i2c": {"2": {"0x2f": {"model": "fan-test", "label": "front", "rpm_reg": "0x21"}}}})");
    ASSERT_TRUE(Board().ReloadIfChanged());
    EXPECT_EQ("", Seen);
    uint8_t Value = 0;
    EXPECT_EQ(0, ReadRegister(2, 0x2f, 0, &Value));
    // Only the second label arrives: the first description was replaced before anything touched
    // the chip, so it never reached the model function.
    EXPECT_EQ("front", Seen);
    EXPECT_EQ(0x21, Value);
    // A model that refuses its description on first use answers nothing.
    Sim::RegisterChipModel("fan-refused",
                           [](const json_t*) -> std::shared_ptr<Sim::I2cChip> { return nullptr; });
    WriteBoard(R"({"i2c": {"2": {"0x2f": {"model": "fan-test"}, "0x2e": {"model": "fan-refused"}}}})");
    // The reload succeeds because the model name is known. The refusal shows only when the
    // transfer below asks for the chip.
    ASSERT_TRUE(Board().ReloadIfChanged());
    EXPECT_EQ(ENXIO, ReadRegister(2, 0x2e, 0, &Value));
    EXPECT_EQ(nullptr, Board().GetI2cChip(2, 0x2e));
}

TEST_F(DescriptionTest, ListenersSeeEveryAppliedDescription) {
    std::vector<long> Levels;
    int Id = Sim::AddDescriptionListener([&Levels](const json_t* pDesc) {
        Levels.push_back(Sim::JsonMember(json_object_get(pDesc, "audio"), "level", -1));
    });
    WriteBoard(R"({"audio": {"level": -20}})");
    ASSERT_FALSE(Board().LoadJson(Path));
    WriteBoard(R"({"audio": {"level": -18}})");
    ASSERT_TRUE(Board().ReloadIfChanged());
    // The unknown model makes the whole description fail, so the listener must not see the level
    // from the same text either. A refused file gives false, just as an unchanged one does.
    WriteBoard(R"({"audio": {"level": "loud"}, "i2c": {"9": {"0x01": {"model": "none"}}}})");
    EXPECT_FALSE(Board().ReloadIfChanged());  // refused: nobody hears of it
    Sim::RemoveDescriptionListener(Id);
    WriteBoard(R"({"audio": {"level": -10}})");
    // The board still applies the new file after the refused one, but -10 is missing from Levels
    // because the listener is gone.
    EXPECT_TRUE(Board().ReloadIfChanged());
    EXPECT_EQ((std::vector<long>{-20, -18}), Levels);
}

// The second argument of JsonNumber is returned for a JSON null, while a value that is no integer
// gives -1. Using -7 as the default keeps the two outcomes apart. The text "3e" is refused because
// hex digits need the 0x prefix.
TEST(JsonNumberTest, AcceptsIntegersAndNumberTexts) {
    struct Case {
        const char* pJson;
        long Expected;
    } Cases[] = {{"5", 5},       {"\"0x3e\"", 0x3e}, {"\"62\"", 62}, {"true", 1}, {"null", -7},
                 {"\"3e\"", -1}, {"\"\"", -1},       {"1.5", -1},    {"[1]", -1}};
    for (const Case& C : Cases) {
        // JSON_DECODE_ANY is needed because jansson otherwise accepts only an array or object at
        // the top level.
        json_t* pValue = json_loads(C.pJson, JSON_DECODE_ANY, nullptr);
        EXPECT_EQ(C.Expected, Sim::JsonNumber(pValue, -7)) << C.pJson;
        json_decref(pValue);
    }
}

}  // namespace
