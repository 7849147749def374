#pragma once
// Inside of the simulated board, shared by the files of Sim/src.

#include <jansson.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sim/SimBoard.h"

// A misuse of the simulator API by a test or a model: say where and stop.
#define SIM_CHECK(expr)                                                                                \
    do {                                                                                               \
        if (!(expr)) {                                                                                 \
            std::fprintf(stderr, "SIM CHECK : %s:%d %s(): %s\n", __FILE__, __LINE__, __func__, #expr); \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

namespace Sim {

struct FaultRule {
    std::string Device;
    int Address = -1;
    int Count = 0;
    int Errno = 0;     // failures
    uint8_t Mask = 0;  // corruptions
};

struct FbGeometry {
    unsigned Width = 480;
    unsigned Height = 272;
    unsigned Bpp = 16;
    bool Bgr = false;   // red in the low bits, blue in the high bits
    unsigned Line = 0;  // bytes a line when the panel pads its lines; 0: packed
    unsigned LineLength() const { return Line != 0 ? Line : Width * ((Bpp + 7) / 8); }
    size_t Bytes() const { return static_cast<size_t>(LineLength()) * Height; }
};

enum class DevKind { I2c, Spi, GpioFile, Fb };

struct OpenDevice {
    DevKind Kind = DevKind::I2c;
    std::string Path;      // as the program named it
    std::string RealPath;  // GPIO and frame-buffer files
    unsigned Bus = 0;      // I2C bus, SPI bus, frame-buffer number
    unsigned ChipSelect = 0;
    uint16_t SlaveAddress = 0;  // I2C_SLAVE
    uint8_t SpiMode = 0;
    uint8_t SpiBits = 8;
    uint32_t SpiSpeed = 500000;
};

using I2cKey = std::pair<unsigned, unsigned>;  // bus, address
using SpiKey = std::pair<unsigned, unsigned>;  // bus, chip select

struct Board::Impl {
    std::recursive_mutex Lock;
    bool Loaded = false;
    std::string Root;
    bool RootIsTemp = false;

    std::map<I2cKey, std::shared_ptr<I2cChip>> I2cChips;
    std::map<SpiKey, std::shared_ptr<SpiChip>> SpiChips;
    std::set<I2cKey> Claimed;
    std::set<std::string> Present;  // device paths that exist
    std::set<std::string> Absent;   // device paths forced absent
    std::map<unsigned, std::string> SerialPorts;
    std::map<unsigned, FbGeometry> FrameBuffers;
    std::map<unsigned, bool> GpioInputs;  // levels of processor input pins
    std::vector<FaultRule> Failures;
    std::vector<FaultRule> Corruptions;
    std::map<int, OpenDevice> Fds;
    Journal TheJournal;

    // The description in force and where it came from.
    json_t* pDescription = nullptr;
    std::string WatchPath;
    // What the watched file was when last read. Taken before the read, so a
    // write that lands during it still counts as a change; inode and change
    // time catch a replacement of the same size within one clock tick.
    struct WatchStamp {
        bool Exists = false;
        dev_t Dev = 0;
        ino_t Ino = 0;
        off_t Size = 0;
        struct timespec Mtime = {0, 0};
        struct timespec Ctime = {0, 0};
        bool operator==(const WatchStamp& O) const;
    };
    WatchStamp Seen;
    // inotify on the file's folder: every write or rename reaches us, even
    // two within one tick that leave the same stamp.
    int WatchFd = -1;
    std::string WatchDir;
    bool WatchDirty = false;
    uint64_t LastCheckNs = 0;
    uint64_t LastEventCheckNs = 0;
    // Chips of the description, by the text that made them. A chip is made on
    // its first use: a process that never reaches a chip does not build it.
    std::map<I2cKey, std::string> I2cFromJson;
    std::map<SpiKey, std::string> SpiFromJson;

    ~Impl();

    // Loads the board on first use: <root>/board.json, else the default.
    void EnsureLoaded();
    // On device access: re-reads the watched description when it changed
    // (looked at no more often than every 100 ms).
    void PollDescription();
    // Re-reads the watched file when it changed. With pForced, only records
    // that stamp as read (taken before the caller's own read).
    bool CheckWatch(const WatchStamp* pForced = nullptr);
    void StartWatch(const std::string& Path);
    WatchStamp StampNow() const;
    void DrainWatchEvents();
    void ClearBoard();
    void DefaultDevices();
    bool DevicePresent(const std::string& Path);
    std::string GpioDir();  // <root>/sys/class/gpio
    // The errno of a failure rule matching the device (and address), consumed;
    // 0 when none matches.
    int TakeFailure(const std::string& Device, int Address);
    // The XOR mask of a matching corruption rule, consumed; 0 when none.
    uint8_t TakeCorruption(const std::string& Device, int Address);
    void WriteGpioValue(unsigned Number, bool High);
    // The chip at an address, made from its description on first use;
    // nullptr where none answers.
    std::shared_ptr<I2cChip> I2cChipAt(const I2cKey& Key);
    std::shared_ptr<SpiChip> SpiChipAt(const SpiKey& Key);
};

// ---- description (BoardDescription.cpp) ----
// Built-in description of the fully fitted unit.
const char* DefaultDescriptionText();
// Merges Overlay into Base (objects recursively, null removes a key).
void MergeJson(json_t* pBase, const json_t* pOverlay);
// Applies a description to the board. Incremental: keep every chip whose
// description did not change and re-arm faults only when they changed.
// False on success; true on error, with the reason in *pError.
bool ApplyDescription(Board::Impl& B, json_t* pNew, bool Incremental, std::string* pError);
// Reads a board.json and merges it over its base. Null on error (*pError).
json_t* ReadDescriptionFile(const std::string& Path, std::string* pError);

// ---- GPIO (GpioSysfs.cpp) ----
// "in", "out", "low" or "high", as the kernel's direction attribute takes them.
bool GpioExportDirectionIsValid(const json_t* pValue);
// Exports the lines of a "gpio_exports" object that are not exported yet.
void GpioApplyExports(Board::Impl& B, const json_t* pExports);

// ---- shared helpers ----
uint64_t RealMonotonicNs();
std::string I2cPath(unsigned Bus);
std::string SpiPath(unsigned Bus, unsigned ChipSelect);
bool WriteWholeFile(const std::string& Path, const std::string& Text);
bool ReadWholeFile(const std::string& Path, std::string* pText);
void RemoveTree(const std::string& Path);
void MakeDirs(const std::string& Path);
bool IsDir(const std::string& Path);
bool IsFile(const std::string& Path);

// ---- devices ----
int I2cIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg);
ssize_t I2cPlainTransfer(Board::Impl& B, OpenDevice& D, uint8_t* pBuf, size_t NumBytes, bool Read);
int SpiIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg);
ssize_t SpiPlainTransfer(Board::Impl& B, OpenDevice& D, uint8_t* pBuf, size_t NumBytes, bool Read);
ssize_t GpioWrite(Board::Impl& B, int Fd, OpenDevice& D, const void* pBuf, size_t NumBytes);
ssize_t GpioRead(Board::Impl& B, int Fd, OpenDevice& D, void* pBuf, size_t NumBytes);
void GpioPrepare(Board::Impl& B);  // export/unexport files exist
int FbOpen(Board::Impl& B, unsigned Number, int Flags, OpenDevice* pDev);
int FbIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg);

}  // namespace Sim
