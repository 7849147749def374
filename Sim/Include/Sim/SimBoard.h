#pragma once
// The simulated board: the chips behind each device path, the board
// description, fault injection, the transfer journal, the virtual clock and
// the shell-command recorder. Only the host build links it.
//
// Everything here lives in the process that uses it. What must be seen by
// other processes (the board description, GPIO files, state files, the
// command log) is kept in files under the simulation root.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Sim/RegisterStore.h"

struct json_t;  // jansson

namespace Sim {

// ---- journal --------------------------------------------------------------
enum class XferKind {
    I2cSlave,    // I2C_SLAVE address announcement
    I2cWrite,    // one write message of an I2C_RDWR transfer
    I2cRead,     // one read message of an I2C_RDWR transfer
    SpiSegment,  // one descriptor of a SPI_IOC_MESSAGE chip-select cycle
    GpioWrite,   // bytes written to a sysfs GPIO file
    GpioRead,    // bytes read from a sysfs GPIO file
    SerialOpen,  // a serial port opened
};

struct JournalEntry {
    uint64_t Seq = 0;       // increasing over the process
    uint32_t Transfer = 0;  // entries of one ioctl share this number
    std::string Device;     // "/dev/i2c-1", "/dev/spidev2.0", "/sys/class/gpio/export"
    XferKind Kind = XferKind::I2cWrite;
    uint16_t Address = 0;     // I2C address; 0 for other kinds
    std::vector<uint8_t> Tx;  // bytes written (I2C write, SPI out, GPIO write)
    std::vector<uint8_t> Rx;  // bytes read (I2C read, SPI in, GPIO read)
    int Errno = 0;            // 0 on success
};

// A bounded ring: the oldest entries give way once its bytes are used up.
// It keeps entries only when asked to (Board::Reset, for the tests that look
// at bus traffic); a running program only counts transfers.
class Journal {
public:
    std::vector<JournalEntry> Entries() const;
    // Entries of one device (and, for I2C, one address; -1 for all).
    std::vector<JournalEntry> For(const std::string& Device, int Address = -1) const;
    void Clear();
    size_t Size() const;
    void Keep(bool Keeping, size_t CapacityBytes = DefaultCapacity);
    bool Keeping() const;
    void Add(JournalEntry Entry);  // used by the backend
    void Record(uint32_t Transfer, const std::string& Device, XferKind Kind, uint16_t Address,
                const uint8_t* pTx, size_t TxLength, const uint8_t* pRx, size_t RxLength,
                int Errno);   // used by the backend
    uint32_t NextTransfer();  // used by the backend

    static constexpr size_t DefaultCapacity = 8u << 20;

private:
    void Store(const JournalEntry& Head, const uint8_t* pTx, size_t TxLength, const uint8_t* pRx,
               size_t RxLength);
    JournalEntry Decode(size_t Offset) const;
    mutable std::mutex Lock;
    bool Kept = false;
    size_t Capacity = DefaultCapacity;
    std::vector<uint8_t> Ring;         // records: header, bytes out, bytes in
    std::deque<uint32_t> Offsets;      // offsets of the records held, oldest first
    size_t Head = 0;                   // where the next record goes
    std::vector<std::string> Devices;  // device names, indexed by the records
    uint64_t NextSeq = 1;
    uint32_t TransferCount = 0;
};

// ---- I2C chips --------------------------------------------------------------
// One chip on a bus. An I2C_RDWR transfer calls Begin, then OnWrite/OnRead for
// each message in order, then End. A non-zero return is the errno the adapter
// reports for the whole transfer (a chip that does not answer gives ENXIO on
// this adapter, like the kernel's "no acknowledge").
class I2cChip {
public:
    virtual ~I2cChip() = default;
    virtual void Begin() {}
    virtual int OnWrite(const uint8_t* pData, size_t NumBytes) = 0;
    virtual int OnRead(uint8_t* pData, size_t NumBytes) = 0;
    virtual void End() {}
    // The board description of this chip changed (board.json was edited while
    // the program runs). false: applied in place, the chip keeps its state;
    // true: the chip cannot apply it and is re-created from the description.
    virtual bool UpdateFromJson(const json_t* pDescription);
};

// A register file: the first written byte of a write message sets the
// register pointer, further bytes are stored with auto-increment; reads
// return from the pointer with auto-increment. Registers read back what was
// written unless marked read-only; Set changes a register from outside (a
// status bit, a sensor value) without going through the write path.
class RegisterFileChip : public I2cChip {
public:
    explicit RegisterFileChip(size_t NumRegisters = 256);
    int OnWrite(const uint8_t* pData, size_t NumBytes) override;
    int OnRead(uint8_t* pData, size_t NumBytes) override;

    uint8_t Get(size_t Register) const;
    void Set(size_t Register, uint8_t Value);
    void SetReadOnly(size_t Register, bool ReadOnly = true);
    size_t Pointer() const { return RegPointer; }
    size_t Size() const { return Regs.Size(); }
    // Bytes of the register address at the start of a write (1, or 2 for
    // 16-bit addressed parts, most significant byte first).
    void SetPointerWidth(size_t Width);
    // Applies "registers" ({"0x10": 255, ...}) and "read_only" ([...]) of a
    // chip description in place.
    bool UpdateFromJson(const json_t* pDescription) override;

protected:
    // Hooks for chip models: called after a register took a written value,
    // and to produce the value of a register being read.
    virtual void RegisterWritten(size_t Register, uint8_t Value);
    virtual uint8_t RegisterRead(size_t Register);

    RegisterStore Regs;
    size_t RegPointer = 0;
    size_t PointerWidth = 1;  // 2 for 16-bit addressed parts (EEPROM)
};

// SX1509 16-bit expander: direction (1 = input), data, input levels set from
// outside; its active-low interrupt output drives a processor GPIO pin when
// InterruptGpio >= 0.
//
// Pins 0-7 are bank A (odd registers 0x0F, 0x11, ...), pins 8-15 bank B (the
// register before). Reading a data register gives the input level of input
// pins and the output latch of output pins. An input edge raises an event
// when the pin is unmasked (RegInterruptMask bit 0) and its RegSense field
// asks for that edge (01 rising, 10 falling, 11 both; 00 none, as on the
// chip): the bit is set in RegInterruptSource and RegEventStatus and the
// interrupt output goes low. It goes high again when every source bit is
// cleared: writing 1s to RegInterruptSource or RegEventStatus, or reading a
// data register while RegMisc bit 0 is 0 (the chip's auto-clear). Writing
// 0x12 then 0x34 to RegReset (0x7D) restores the power-on registers. The
// polarity, debounce, LED-driver and keypad registers are plain registers.
class Sx1509Chip : public RegisterFileChip {
public:
    explicit Sx1509Chip(int InterruptGpio = -1);
    void SetInputLevel(unsigned Pin, bool High);
    bool OutputLevel(unsigned Pin) const;  // level driven on an output pin
    uint16_t Direction() const;            // bit n = 1: pin n is an input
    uint16_t InputLevels() const;
    bool InterruptActive() const { return Pending != 0; }
    // Applies "inputs" ({"3": 1, ...}) besides the registers.
    bool UpdateFromJson(const json_t* pDescription) override;

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;
    uint8_t RegisterRead(size_t Register) override;

private:
    void PowerOn();
    uint16_t Pair(size_t RegB) const;  // bank B register << 8 | bank A register
    void SetPair(size_t RegB, uint16_t Value);
    void UpdateInterrupt();
    int InterruptGpio;
    uint16_t Inputs = 0;
    uint16_t Pending = 0;  // RegInterruptSource
    uint16_t Events = 0;   // RegEventStatus
    uint8_t LastResetByte = 0;
    int DrivenLevel = -1;  // level last put on the interrupt pin
};

// ---- SPI chips ----------------------------------------------------------------
struct SpiSegment {
    std::vector<uint8_t> Tx;  // bytes clocked out by the processor
    std::vector<uint8_t> Rx;  // bytes clocked in; the chip fills it (same size as Tx)
};

// One chip select. Transfer receives the descriptors of one chip-select cycle:
// a whole SPI_IOC_MESSAGE, or its part up to a cs_change. Non-zero return:
// errno of the ioctl.
class SpiChip {
public:
    virtual ~SpiChip() = default;
    virtual int Transfer(std::vector<SpiSegment>& Segments) = 0;
    // As I2cChip::UpdateFromJson.
    virtual bool UpdateFromJson(const json_t* pDescription);
};

// A register file on SPI: the first byte of a cycle is the register map with
// ReadFlag set for a read; a write stores the following bytes with
// auto-increment, a read returns registers from the map on in the bytes that
// follow (in the same or the next descriptor).
class SpiRegisterFileChip : public SpiChip {
public:
    explicit SpiRegisterFileChip(size_t NumRegisters = 128, uint8_t ReadFlag = 0x80);
    int Transfer(std::vector<SpiSegment>& Segments) override;
    bool UpdateFromJson(const json_t* pDescription) override;
    size_t Size() const { return Regs.Size(); }
    uint8_t Get(size_t Register) const;
    void Set(size_t Register, uint8_t Value);
    void SetReadOnly(size_t Register, bool ReadOnly = true);

protected:
    virtual void RegisterWritten(size_t Register, uint8_t Value);
    virtual uint8_t RegisterRead(size_t Register);
    RegisterStore Regs;
    uint8_t ReadFlag;
};

// ---- the board ------------------------------------------------------------------
class Board {
public:
    static Board& Instance();

    // An empty board: no chips, no faults, empty journal, real clock. Unit
    // tests start from here and add what they need.
    void Reset();
    // The fully fitted unit (what runs when no board.json exists).
    void LoadDefault();
    // Loads a board description; false on success, true on error (the text
    // explains on standard error).
    bool LoadJson(const std::string& Path);

    // Folder of the files shared between processes (UNIT_SIM_ROOT, or a fresh
    // temporary folder made on first use).
    std::string SimRoot();

    // I2C
    void AddI2cChip(unsigned Bus, uint8_t Address, std::shared_ptr<I2cChip> Chip);
    void RemoveI2cChip(unsigned Bus, uint8_t Address);
    std::shared_ptr<I2cChip> GetI2cChip(unsigned Bus, uint8_t Address);
    template <class T>
    std::shared_ptr<T> I2c(unsigned Bus, uint8_t Address) {
        return std::dynamic_pointer_cast<T>(GetI2cChip(Bus, Address));
    }
    // An address claimed by a kernel driver: I2C_SLAVE fails with EBUSY.
    void ClaimI2cAddress(unsigned Bus, uint8_t Address, bool Claimed = true);
    // A bus (or any device path) that is missing: open fails with ENOENT.
    void SetDevicePresent(const std::string& Path, bool Present);

    // SPI
    void AddSpiChip(unsigned Bus, unsigned ChipSelect, std::shared_ptr<SpiChip> Chip);
    std::shared_ptr<SpiChip> GetSpiChip(unsigned Bus, unsigned ChipSelect);

    // Faults. The next Count transfers to the device (and I2C address, -1 for
    // any) fail with Errno. A device path alone ("/dev/i2c-1") matches every
    // address on it.
    void FailNextTransfers(const std::string& Device, int Address, int Count, int Errno);
    // The next Count reads from the device/address return their bytes XORed
    // with Mask (a wrong read-back).
    void CorruptNextReads(const std::string& Device, int Address, int Count, uint8_t Mask);
    void ClearFaults();

    // Processor GPIO (sysfs files under the simulation root).
    void SetGpioInput(unsigned Number, bool High);
    // -1 when the pin is not exported.
    int GpioLevel(unsigned Number);

    // Serial port N opens the pseudo-terminal (or any character device)
    // at Path.
    void SetSerialPort(unsigned TtyNumber, const std::string& Path);

    Journal& GetJournal();

    // Frame buffer N: a file <sim root>/fbN of this geometry (default fb0:
    // 480 x 272, 16 bits per pixel, RGB565).
    void SetFrameBuffer(unsigned Number, unsigned Width, unsigned Height, unsigned BitsPerPixel);
    // Its pixel order (Bgr: red in the low bits) and a padded line length in
    // bytes (0: packed lines).
    void SetFrameBufferFormat(unsigned Number, bool Bgr, unsigned LineLength = 0);
    // Path of the frame-buffer file (it exists once a program opened the device).
    std::string FrameBufferPath(unsigned Number);

    // Whether a device path would open (a bus, a chip select, a serial port).
    bool IsDevicePresent(const std::string& Path);

    // Re-reads the watched board.json now when it changed, without waiting for
    // the next device access. True when a changed description was applied.
    bool ReloadIfChanged();
    // The board description in force (the built-in default merged with
    // board.json), as a JSON text.
    std::string DescriptionJson();

    // ---- used by the platform backend ----
    struct Impl;
    Impl& Internals();

private:
    Board();
    std::unique_ptr<Impl> pImpl;
};

// ---- the clock ------------------------------------------------------------------
namespace Clock {
// With the virtual clock the monotonic time moves only by Advance and by the
// programs' own sleeps, which return at once.
void UseVirtual(bool Virtual);
bool IsVirtual();
void Advance(uint64_t Nanoseconds);
void AdvanceMs(uint64_t Milliseconds);
// Sets the virtual time (for example just before the 32-bit millisecond wrap).
void SetNs(uint64_t Nanoseconds);
// The monotonic time the programs see (virtual or real), in nanoseconds.
uint64_t NowNs();
}  // namespace Clock

// ---- shell commands ---------------------------------------------------------------
namespace Shell {
// Every command a program runs through the platform is recorded here and
// appended to <sim root>/commands.log. Inside a board sandbox (UNIT_SANDBOX=1
// set by the sandbox script) commands run for real, where PATH starts with the
// sandbox's stand-ins. Outside it nothing runs: the responder (default: exit
// status 0, no output) decides the result.
struct Result {
    int ExitStatus = 0;      // normal exit with this status
    int Signal = 0;          // non-zero: ended by this signal instead
    std::string Output;      // standard output
    bool CannotRun = false;  // the shell could not be started (-1, errno ENOENT)
};
using Responder = std::function<Result(const std::string& Command)>;
void SetResponder(Responder Fn);
// Let commands run for real outside the sandbox (unit tests of the command
// runners, with harmless commands only).
void AllowRealCommands(bool Allow);
std::vector<std::string> Recorded();
void ClearRecorded();
// Whether this process runs inside a board sandbox: UNIT_SANDBOX=1, unless a
// test has decided it with SetInSandbox (nullopt goes back to the variable).
bool InSandbox();
void SetInSandbox(std::optional<bool> Inside);
}  // namespace Shell

// ---- the unit's fixed files and ipc folder ------------------------------------------
namespace Paths {
// Tests move the unit's fixed files ("/etc/network/interfaces") under a root
// and the ipc folder /run/shm/zmq elsewhere. An empty text goes back to the
// environment (UNIT_FS_ROOT, UNIT_ZMQ_IPC_DIR); unset, nothing moves (nor
// does a file root of "/").
void SetFileRoot(const std::string& Root);
void SetIpcFolder(const std::string& Folder);
// The path as the program must open it.
std::string FilePath(const char* pUnitPath);
// An endpoint in ipc:///run/shm/zmq/ moved into the ipc folder; any other
// endpoint unchanged.
std::string Endpoint(const char* pEndpoint);
// The folder a test drops requests in for a running program (screen
// pictures, taps, texts): UNIT_SIM_ROOT when set, else none ("").
std::string RequestFolder();
// Where screen pictures go when no request names a path: UNIT_SCREENSHOT_DIR
// when set, else none ("").
std::string PictureFolder();
}  // namespace Paths

}  // namespace Sim
