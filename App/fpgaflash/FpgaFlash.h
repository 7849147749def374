#pragma once
// Erase, program, verify and blank check of the FPGA's configuration flash
// (serial NOR, three-byte addresses, 256-byte pages) on SPI bus 2, chip
// select 1. Processor GPIO lines switch the flash's SPI lines from the FPGA to
// the processor; GPIO 7 is its chip select, driven by hand around each
// command. Progress goes to a status-word file that the calling program
// watches.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// Result codes handed to Python.
enum FlashResult_e : int {
    FR_OK = 0,
    FR_NO_FILE = -2,
    FR_ERASE_FAILED = -3,
    FR_PROGRAM_FAILED = -4,
    FR_VERIFY_FAILED = -5,
    FR_BLANK_FAILED = -6,
    FR_WRONG_DEVICE = -7,
    FR_NO_PROGRESS_FILE = -9,
};

// Status words of the progress file (32-bit little-endian).
enum FlashProgress_e : uint32_t {
    FP_ERASE_STARTED = 0xAA550001u,
    FP_PROGRAM_STARTED = 0xAA550002u,
    FP_VERIFY_STARTED = 0xAA550003u,
    FP_BLANK_STARTED = 0xAA550004u,
    FP_DONE = 0x12345678u,
    FP_ERASE_FAILED = 0xDEAD0001u,
    FP_PROGRAM_FAILED = 0xDEAD0002u,
    FP_VERIFY_FAILED = 0xDEAD0003u,
    FP_BLANK_FAILED = 0xDEAD0004u,
};

class cFpgaFlash {
public:
    static constexpr size_t PAGE_BYTES = 256;
    // Three address bytes reach 16 MiB; a larger file would wrap onto the start.
    static constexpr size_t MAX_PAGES = 65536;
    static constexpr size_t BLANK_CHECK_PAGES = 16384;
    static constexpr uint8_t CAPACITY_256MBIT = 0x19;

    explicit cFpgaFlash(std::string ProgressPath = "/run/shm/fpga_pgm_progress");
    ~cFpgaFlash();
    cFpgaFlash(const cFpgaFlash&) = delete;
    cFpgaFlash& operator=(const cFpgaFlash&) = delete;

    // Opens the SPI device and the progress file (emptied: a new run starts)
    // and switches the flash to the processor. FR_OK, FR_NO_PROGRESS_FILE, or
    // -1 with errno when the SPI device cannot be opened.
    int DevOpen();
    // Hands the flash back to the FPGA.
    int DevClose();
    int DevId();
    int ChkPgmFile(const char* pPath);
    int Erase();
    int Program(const char* pPath);
    // Compares the flash with the file at pPath, page by page.
    int Verify(const char* pPath, bool Verbose);
    int BlankCheck();

    // Time limits of the status polling, in milliseconds.
    void SetTimeLimits(unsigned ProgramMs, unsigned EraseMs);

private:
    bool OpenLines();
    bool SetLine(int Index, char Level);
    // One command cycle (chip select low, SPI message, chip select high):
    // Out, then InBytes read into pIn. True on failure.
    bool Command(const uint8_t* pOut, size_t OutBytes, uint8_t* pIn, size_t InBytes);
    bool Simple(uint8_t Opcode);
    bool ReadStatus(uint8_t* pStatus);
    // Waits for the write in progress to end, within LimitMs; then checks that
    // the flash dropped its write-enable latch, which it does only once it
    // carried the operation out. True on failure.
    bool WaitDone(unsigned LimitMs, unsigned PollUs);
    // Write enable, confirmed by the status register; refused while any
    // block protection bit is set. True on failure.
    bool EnableWrite();
    bool ReadPage(uint32_t Page, uint8_t* pBuf);
    bool OpenProgramFile(const char* pPath);
    // Bytes of the next page of the program file; the rest of the page is
    // filled with the erased value. 0 at the end of the file.
    size_t NextFilePage(uint8_t* pBuf);
    bool FileTooLarge();
    void Progress(uint32_t Word);
    void CloseAll();

    std::mutex Lock;
    std::string ProgressPath;
    int SpiFd = -1;
    int ProgressFd = -1;
    int LineFds[5] = {-1, -1, -1, -1, -1};
    FILE* pProgramFile = nullptr;
    unsigned ProgramLimitMs = 1000;
    unsigned EraseLimitMs = 600000;
    uint8_t FilePage[PAGE_BYTES];
    uint8_t FlashPage[PAGE_BYTES];
};
