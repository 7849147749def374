/*
 * Drives a serial NOR flash through spidev, with its chip select and access switches worked as
 * sysfs GPIO files. DevOpen comes first: it opens the descriptors the other calls share and sets
 * the lines; DevClose only sets the lines back, and the descriptors stay open until the next
 * DevOpen or the destructor. Public calls hold one mutex from start to end, and the long
 * operations frame their work with a start word and an end word. Erasing and programming go
 * through EnableWrite, the opcode and WaitDone, while verify and blank check only read. The bool
 * helpers return true on failure, so an || chain stops at the first step that fails.
 */
#include "FpgaFlash.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "Platform/Platform.h"

namespace {
const char SPI_ERROR[] = "SPI Error:  ";
const char GPIO_ERROR[] = "GPIO ERROR: ";
const char SPI_DEVICE[] = "/dev/spidev2.1";

// The access switch lines and the chip select, in the order they are set
// when the flash is opened.
const unsigned LINES[5] = {44, 60, 54, 55, 7};
// Indexes into LINES and LineFds, and into Levels in OpenLines, so all of them must keep the same
// order. LCS is 4, the entry for GPIO 7.
enum { L44 = 0, L60, L54, L55, LCS };

constexpr uint8_t OP_READ_ID = 0x9F;
constexpr uint8_t OP_READ_STATUS = 0x05;
constexpr uint8_t OP_WRITE_ENABLE = 0x06;
constexpr uint8_t OP_WRITE_DISABLE = 0x04;
constexpr uint8_t OP_READ = 0x03;
constexpr uint8_t OP_PAGE_PROGRAM = 0x02;
constexpr uint8_t OP_BULK_ERASE = 0xC7;
constexpr uint8_t ST_BUSY = 0x01;
constexpr uint8_t ST_WEL = 0x02;
// 0x5C is 0x40 + 0x10 + 0x08 + 0x04. Bit 5 is not part of it, so a status of 0x20 does not count
// as protected.
constexpr uint8_t ST_PROTECT = 0x5C;  // BP0..BP2 and BP3

// Monotonic time, so setting the wall clock cannot stretch or cut a wait. The seconds are widened
// before the multiplication to keep it from overflowing where time_t has 32 bits.
uint64_t NowMs() {
    struct timespec Ts;
    Platform::ClockGetMonotonic(&Ts);
    return static_cast<uint64_t>(Ts.tv_sec) * 1000u + static_cast<uint64_t>(Ts.tv_nsec) / 1000000u;
}
}  // namespace

// Only stores the path. Until DevOpen runs, the descriptors are -1 and the operations refuse to
// start or fail.
cFpgaFlash::cFpgaFlash(std::string Path) : ProgressPath(std::move(Path)) {}

// Closes the descriptors without writing any line level, so DevClose has to run first if the FPGA
// is to get its flash back.
cFpgaFlash::~cFpgaFlash() { CloseAll(); }

// Each handle is reset after closing, so a second call does nothing and later use of a closed
// descriptor is caught by the tests for a negative value. DevOpen calls this with Lock held.
void cFpgaFlash::CloseAll() {
    if (SpiFd >= 0) Platform::Close(SpiFd);
    SpiFd = -1;
    if (ProgressFd >= 0) Platform::Close(ProgressFd);
    ProgressFd = -1;
    for (int& Fd : LineFds) {
        if (Fd >= 0) Platform::Close(Fd);
        Fd = -1;
    }
    if (pProgramFile != nullptr) std::fclose(pProgramFile);
    pProgramFile = nullptr;
}

// Waits for a running operation to finish, so a limit cannot change in the middle of a wait.
void cFpgaFlash::SetTimeLimits(unsigned ProgramMs, unsigned EraseMs) {
    std::lock_guard<std::mutex> Guard(Lock);
    ProgramLimitMs = ProgramMs;
    EraseLimitMs = EraseMs;
}

int cFpgaFlash::DevOpen() {
    std::lock_guard<std::mutex> Guard(Lock);
    // A second open starts over rather than leaking the first descriptors.
    CloseAll();
    SpiFd = Platform::Open(SPI_DEVICE, O_RDWR);
    if (SpiFd < 0) {
        // printf may change errno, and the caller builds its error report from it, so it is kept
        // across the message.
        int Errno = errno;
        std::printf("Failed to open the bus.\n");
        errno = Errno;
        return -1;
    }
    uint8_t Mode = 0;
    if (Platform::Ioctl(SpiFd, SPI_IOC_RD_MODE, &Mode) < 0)
        std::printf("SPI rd_mode %s\n", std::strerror(errno));
    uint8_t Lsb = 0;
    if (Platform::Ioctl(SpiFd, SPI_IOC_RD_LSB_FIRST, &Lsb) < 0)
        std::printf("SPI rd_lsb_fist %s\n", std::strerror(errno));
    // Each run starts with an empty progress file, so the watcher never reads
    // an earlier run's words.
    ProgressFd = Platform::Open(ProgressPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The SPI device stays open here but the lines are not switched. ProgressFd stays negative,
    // which makes the later flash operations return this same code.
    if (ProgressFd < 0) {
        std::printf("%sCannot open %s: %s\n", SPI_ERROR, ProgressPath.c_str(), std::strerror(errno));
        return FR_NO_PROGRESS_FILE;
    }
    if (OpenLines()) std::printf("%sflash access lines not set\n", GPIO_ERROR);
    return FR_OK;
}

// A failure is noted but does not end the work: the remaining lines are still opened and set. Only
// GPIO 44 gets its direction written here.
bool cFpgaFlash::OpenLines() {
    bool Failed = false;
    const std::string Dir = "/sys/class/gpio/gpio44/direction";
    int DirFd = Platform::Open(Dir.c_str(), O_WRONLY);
    if (DirFd < 0 || Platform::Write(DirFd, "out", 3) != 3) {
        std::printf("%s%s: %s\n", GPIO_ERROR, Dir.c_str(), std::strerror(errno));
        Failed = true;
    }
    if (DirFd >= 0) Platform::Close(DirFd);
    for (int i = 0; i < 5; ++i) {
        std::string Path = "/sys/class/gpio/gpio" + std::to_string(LINES[i]) + "/value";
        LineFds[i] = Platform::Open(Path.c_str(), O_RDWR);
        if (LineFds[i] < 0) {
            std::printf("%s%s: %s\n", GPIO_ERROR, Path.c_str(), std::strerror(errno));
            Failed = true;
        }
    }
    // In the order of LINES: 44, 60 and 54 low, 55 high, and the chip select high, which leaves
    // the flash deselected until a command. The |= below evaluates SetLine for each line even
    // after one has failed.
    const char Levels[5] = {'0', '0', '0', '1', '1'};
    for (int i = 0; i < 5; ++i) Failed |= SetLine(i, Levels[i]);
    return Failed;
}

bool cFpgaFlash::SetLine(int Index, char Level) {
    int Fd = LineFds[Index];
    if (Fd < 0) return true;
    // The descriptor stays open between calls and each write moves its offset, so it goes back to
    // the start before the next level is written.
    if (Platform::Lseek(Fd, 0, SEEK_SET) < 0 || Platform::Write(Fd, &Level, 1) != 1) {
        std::printf("%sgpio%u value: %s\n", GPIO_ERROR, LINES[Index], std::strerror(errno));
        return true;
    }
    return false;
}

int cFpgaFlash::DevClose() {
    std::lock_guard<std::mutex> Guard(Lock);
    // The chip select goes high first, so the flash is deselected before the switches move. GPIO
    // 55 then drops before 44, 60 and 54 rise; these four end at the opposite of the levels
    // OpenLines set.
    const std::pair<int, char> Order[] = {{LCS, '1'}, {L55, '0'}, {L44, '1'}, {L60, '1'}, {L54, '1'}};
    for (const auto& Step : Order) SetLine(Step.first, Step.second);
    return FR_OK;
}

bool cFpgaFlash::Command(const uint8_t* pOut, size_t OutBytes, uint8_t* pIn, size_t InBytes) {
    if (SpiFd < 0) return true;
    struct spi_ioc_transfer X[2];
    // Zeroed fields such as speed and word size make spidev use the device's own settings.
    std::memset(X, 0, sizeof(X));
    X[0].tx_buf = reinterpret_cast<uintptr_t>(pOut);
    X[0].len = static_cast<uint32_t>(OutBytes);
    X[1].rx_buf = reinterpret_cast<uintptr_t>(pIn);
    X[1].len = static_cast<uint32_t>(InBytes);
    bool Failed = SetLine(LCS, '0');
    if (!Failed) {
        // The number of transfers is part of the ioctl request, hence two calls. Sending the
        // opcode and the answer as one message keeps them in one cycle: a status read sends 0x05,
        // then clocks in one byte.
        int Rc = InBytes > 0 ? Platform::Ioctl(SpiFd, SPI_IOC_MESSAGE(2), X)
                             : Platform::Ioctl(SpiFd, SPI_IOC_MESSAGE(1), X);
        if (Rc < 0) {
            std::printf("%scommand 0x%02X: %s\n", SPI_ERROR, pOut[0], std::strerror(errno));
            Failed = true;
        }
    }
    // Runs after a failed message too, so the flash is not left selected. On serial NOR the rising
    // edge is also what starts a write enable, program or erase, so WaitDone can only follow once
    // this is done.
    Failed |= SetLine(LCS, '1');
    return Failed;
}

bool cFpgaFlash::Simple(uint8_t Opcode) { return Command(&Opcode, 1, nullptr, 0); }

bool cFpgaFlash::ReadStatus(uint8_t* pStatus) {
    const uint8_t Op = OP_READ_STATUS;
    return Command(&Op, 1, pStatus, 1);
}

// The status is read before the clock is checked, so a flash that has finished passes even with a
// limit of 0. Status 0x03 keeps polling, 0x00 is success, and 0x02 means idle with the latch still
// set, which is a failure.
bool cFpgaFlash::WaitDone(unsigned LimitMs, unsigned PollUs) {
    const uint64_t Deadline = NowMs() + LimitMs;
    uint8_t Status = 0;
    for (;;) {
        if (ReadStatus(&Status)) return true;
        if ((Status & ST_BUSY) == 0) break;
        if (NowMs() > Deadline) {
            std::printf("%sflash still busy after %u ms\n", SPI_ERROR, LimitMs);
            return true;
        }
        Platform::Usleep(PollUs);
    }
    if (Status & ST_WEL) {
        std::printf("%sflash did not carry out the command (status 0x%02X)\n", SPI_ERROR, Status);
        return true;
    }
    return false;
}

// Needed before each page and each erase, because the flash drops the latch after every completed
// operation. Status 0x02 passes, 0x06 is refused as protected and 0x00 means the latch was not
// set. A refusal can leave the latch set, which the callers clear with OP_WRITE_DISABLE.
bool cFpgaFlash::EnableWrite() {
    uint8_t Status = 0;
    if (Simple(OP_WRITE_ENABLE) || ReadStatus(&Status)) return true;
    if (Status & ST_PROTECT) {
        std::printf("%sflash is write protected (status 0x%02X)\n", SPI_ERROR, Status);
        return true;
    }
    if ((Status & ST_WEL) == 0) {
        std::printf("%swrite enable not taken (status 0x%02X)\n", SPI_ERROR, Status);
        return true;
    }
    return false;
}

// Low byte first whatever the processor's byte order: 0xAA550001 is written as 01 00 55 AA. A
// failed write is printed but does not fail the operation. Callers check ProgressFd beforehand.
void cFpgaFlash::Progress(uint32_t Word) {
    const uint8_t Bytes[4] = {static_cast<uint8_t>(Word), static_cast<uint8_t>(Word >> 8),
                              static_cast<uint8_t>(Word >> 16), static_cast<uint8_t>(Word >> 24)};
    if (Platform::Write(ProgressFd, Bytes, sizeof(Bytes)) != sizeof(Bytes))
        std::printf("%sprogress word 0x%08X not written: %s\n", SPI_ERROR, Word, std::strerror(errno));
}

int cFpgaFlash::DevId() {
    std::lock_guard<std::mutex> Guard(Lock);
    const uint8_t Op = OP_READ_ID;
    uint8_t Id[20];
    std::memset(Id, 0, sizeof(Id));
    // A failed read shows zeros, which no device reports as its capacity.
    Command(&Op, 1, Id, sizeof(Id));
    std::printf("MFG ID  : %02X ", Id[0]);
    std::printf("MFG TYPE: %02X ", Id[1]);
    std::printf("MEM SIZE: %02X\n", Id[2]);
    // Only the capacity byte decides; the manufacturer and type are printed but not compared.
    if (Id[2] != CAPACITY_256MBIT) return FR_WRONG_DEVICE;
    std::printf("MEM SIZE 256Mb %02X\n", Id[2]);
    return FR_OK;
}

// Reopening puts the read position back at the start, so a Verify after Program begins at page 0
// again. The file stays open until the next call or CloseAll.
bool cFpgaFlash::OpenProgramFile(const char* pPath) {
    if (pProgramFile != nullptr) std::fclose(pProgramFile);
    pProgramFile = std::fopen(pPath, "rbe");
    if (pProgramFile == nullptr) {
        std::printf("\nFile %s not found\n", pPath);
        return true;
    }
    return false;
}

bool cFpgaFlash::FileTooLarge() {
    struct stat St;
    if (::fstat(fileno(pProgramFile), &St) != 0) return true;
    // The limit is 65536 * 256 = 16777216 bytes, and a file of exactly that size is accepted. One
    // byte more would need page 65536, whose address bytes come out as 00 00 00, the start of the
    // flash. A file whose size cannot be read is refused as well.
    if (static_cast<uint64_t>(St.st_size) > static_cast<uint64_t>(MAX_PAGES) * PAGE_BYTES) {
        std::printf("%sfile of %lld bytes is larger than the %zu bytes three address bytes reach\n",
                    SPI_ERROR, static_cast<long long>(St.st_size), MAX_PAGES * PAGE_BYTES);
        return true;
    }
    return false;
}

size_t cFpgaFlash::NextFilePage(uint8_t* pBuf) {
    size_t Got = 0;
    // fread may deliver less than asked, so it is repeated until the page is full or nothing more
    // comes. A 1000-byte file gives 256, 256, 256 and 232, then 0; the fourth page ends in 24
    // bytes of 0xFF.
    while (Got < PAGE_BYTES) {
        size_t N = std::fread(pBuf + Got, 1, PAGE_BYTES - Got, pProgramFile);
        if (N == 0) break;
        Got += N;
    }
    // The part of a short last page beyond the file reads as erased flash.
    std::memset(pBuf + Got, 0xFF, PAGE_BYTES - Got);
    return Got;
}

int cFpgaFlash::ChkPgmFile(const char* pPath) {
    std::lock_guard<std::mutex> Guard(Lock);
    return OpenProgramFile(pPath) ? FR_NO_FILE : FR_OK;
}

int cFpgaFlash::Erase() {
    std::lock_guard<std::mutex> Guard(Lock);
    if (ProgressFd < 0) return FR_NO_PROGRESS_FILE;
    Progress(FP_ERASE_STARTED);
    // Polls every 5 ms. Lock is held throughout, so other calls on this object wait until the
    // erase ends.
    bool Failed = EnableWrite() || Simple(OP_BULK_ERASE) || WaitDone(EraseLimitMs, 5000);
    // Sent after a failure too, so the flash does not stay write-enabled; its own failure counts
    // as well.
    Failed |= Simple(OP_WRITE_DISABLE);
    Progress(Failed ? FP_ERASE_FAILED : FP_DONE);
    return Failed ? FR_ERASE_FAILED : FR_OK;
}

int cFpgaFlash::Program(const char* pPath) {
    std::lock_guard<std::mutex> Guard(Lock);
    int Rc = OpenProgramFile(pPath) ? FR_NO_FILE : FR_OK;
    std::printf("rc: %d\n", Rc);
    if (Rc != FR_OK) return Rc;
    // A missing file or progress file returns before any word is written. An oversized file comes
    // later, so the watcher sees a start word and then a failure word.
    if (ProgressFd < 0) return FR_NO_PROGRESS_FILE;
    Progress(FP_PROGRAM_STARTED);
    bool Failed = FileTooLarge();
    // The opcode, three address bytes and one page of data, sent as a single command.
    uint8_t Out[4 + PAGE_BYTES];
    for (uint32_t Page = 0; !Failed; ++Page) {
        if (NextFilePage(Out + 4) == 0) break;
        Out[0] = OP_PAGE_PROGRAM;
        // The page number forms the upper two address bytes and the low one is zero: page 300 is
        // 0x012C, sent as 01 2C 00, which is address 76800 = 300 * 256.
        Out[1] = static_cast<uint8_t>(Page >> 8);
        Out[2] = static_cast<uint8_t>(Page & 0xFF);
        Out[3] = 0x00;
        // Programming can only turn ones into zeros, so the flash must have been erased before.
        // For the same reason the 0xFF padding of a short last page changes nothing.
        if (EnableWrite() || Command(Out, sizeof(Out), nullptr, 0) || WaitDone(ProgramLimitMs, 100)) {
            std::printf("page number: %u err: %d\n", Page, 1);
            Failed = true;
        }
    }
    Failed |= Simple(OP_WRITE_DISABLE);
    Progress(Failed ? FP_PROGRAM_FAILED : FP_DONE);
    return Failed ? FR_PROGRAM_FAILED : FR_OK;
}

// Uses the same addressing as Program and fills a whole page, so pBuf must hold PAGE_BYTES.
bool cFpgaFlash::ReadPage(uint32_t Page, uint8_t* pBuf) {
    const uint8_t Out[4] = {OP_READ, static_cast<uint8_t>(Page >> 8), static_cast<uint8_t>(Page & 0xFF),
                            0x00};
    return Command(Out, sizeof(Out), pBuf, PAGE_BYTES);
}

int cFpgaFlash::Verify(const char* pPath, bool Verbose) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (OpenProgramFile(pPath)) return FR_NO_FILE;
    if (ProgressFd < 0) return FR_NO_PROGRESS_FILE;
    Progress(FP_VERIFY_STARTED);
    bool Failed = FileTooLarge();
    for (uint32_t Page = 0; !Failed; ++Page) {
        size_t Got = NextFilePage(FilePage);
        if (Got == 0) break;
        if (ReadPage(Page, FlashPage)) {
            Failed = true;
            break;
        }
        if (Verbose) std::printf("Page #: %u Rbytes: %zu\n", Page, Got);
        // Compares the padding too: beyond the file's end, the rest of its last page must read
        // 0xFF. Later pages are not read. The first difference ends the page, and Failed ends the
        // outer loop.
        for (size_t i = 0; i < PAGE_BYTES; ++i) {
            if (FilePage[i] != FlashPage[i]) {
                if (Verbose)
                    std::printf("Verify Error Page: %u file: %02x flash: %02x @offset %zu \n", Page,
                                FilePage[i], FlashPage[i], i);
                Failed = true;
                break;
            }
        }
    }
    Progress(Failed ? FP_VERIFY_FAILED : FP_DONE);
    return Failed ? FR_VERIFY_FAILED : FR_OK;
}

int cFpgaFlash::BlankCheck() {
    std::lock_guard<std::mutex> Guard(Lock);
    if (ProgressFd < 0) return FR_NO_PROGRESS_FILE;
    Progress(FP_BLANK_STARTED);
    bool Failed = false;
    // Covers 16384 * 256 bytes, the first 4 MiB. The inner break leaves only the byte loop; the
    // test of Failed here stops the pages.
    for (uint32_t Page = 0; Page < BLANK_CHECK_PAGES && !Failed; ++Page) {
        if (ReadPage(Page, FlashPage)) {
            Failed = true;
            break;
        }
        for (uint8_t Byte : FlashPage) {
            if (Byte != 0xFF) {
                Failed = true;
                break;
            }
        }
    }
    Progress(Failed ? FP_BLANK_FAILED : FP_DONE);
    return Failed ? FR_BLANK_FAILED : FR_OK;
}
