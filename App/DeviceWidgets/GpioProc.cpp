/*
 * Drives one processor pin by reading and writing the text files that the kernel offers for it.
 * The constructor exports the pin if needed, sets its direction and opens its value file, and that
 * order matters because the pin's directory must exist before the files in it can be opened.
 * GetPin and SetPin then reuse the one open descriptor until the destructor closes it. Failed file
 * operations end in an assertion and are not reported to the caller.
 */
#include "GpioProc.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>

const char* const cGpioProc::kSysfsRoot = "/sys/class/gpio";
const char* const cGpioProc::kExportFile = "/export";
const char* const cGpioProc::kPinDirPrefix = "/gpio";
const char* const cGpioProc::kDirectionFile = "/direction";
const char* const cGpioProc::kValueFile = "/value";
const char* const cGpioProc::kDirectionOut = "out";
const char* const cGpioProc::kDirectionIn = "in";

cGpioProc::cGpioProc(eGpioProcModule InitGpioModule, eGpioProcPinNum InitGpioPinNum,
                     const char* pInitGpioName, GpioPinTypes_e InitType)
    : cGpio(pInitGpioName, GPIO_SOURCE_PROCESSOR, InitType), Number(0), NumberString{}, PinFd(-1) {
    UNIT_ASSERT(static_cast<unsigned>(InitGpioModule) < NUM_GMS);
    UNIT_ASSERT(static_cast<unsigned>(InitGpioPinNum) < NUM_PG_PINS);
    UNIT_ASSERT(InitType == GPIO_TYPE_INPUT || InitType == GPIO_TYPE_OUTPUT);

    // Lines are numbered across modules, 32 to each: module 1, pin 17 gives 49 and the directory
    // /sys/class/gpio/gpio49. The highest, module 4, pin 31, gives 159 and still fits in a
    // uint8_t.
    Number = static_cast<uint8_t>(InitGpioModule * NUM_PG_PINS + InitGpioPinNum);
    std::snprintf(NumberString, sizeof(NumberString), "%u", static_cast<unsigned>(Number));

    const std::string PinDir = std::string(kSysfsRoot) + kPinDirPrefix + NumberString;
    // The kernel refuses to export a line twice, and that failed write would trip the assertion,
    // so a pin left exported by an earlier run is reused.
    if (!Platform::IsDirectory(PinDir.c_str())) {
        WriteSysfsFile((std::string(kSysfsRoot) + kExportFile).c_str(), NumberString);
    }
    WriteSysfsFile((PinDir + kDirectionFile).c_str(),
                   InitType == GPIO_TYPE_OUTPUT ? kDirectionOut : kDirectionIn);

    PinFd = Platform::Open((PinDir + kValueFile).c_str(), O_RDWR);
    UNIT_ASSERT(PinFd >= 0);
}

cGpioProc::~cGpioProc() {
    int Result = Platform::Close(PinFd);
    UNIT_ASSERT(Result == 0);
}

void cGpioProc::WriteSysfsFile(const char* pPath, const char* pText) {
    int Fd = Platform::Open(pPath, O_WRONLY);
    UNIT_ASSERT(Fd >= 0);
    const size_t Len = std::strlen(pText) + 1;
    ssize_t Written = Platform::Write(Fd, pText, Len);
    UNIT_ASSERT(Written == static_cast<ssize_t>(Len));
    int Result = Platform::Close(Fd);
    UNIT_ASSERT(Result == 0);
}

PinStates_e cGpioProc::GetPin() {
    UNIT_ASSERT(PinFd >= 0);
    // Reading moves the file offset past the level; without the rewind the next call would read
    // zero bytes and assert.
    off_t Offset = Platform::Lseek(PinFd, 0, SEEK_SET);
    UNIT_ASSERT(Offset == 0);
    char Level = 0;
    ssize_t NumRead = Platform::Read(PinFd, &Level, 1);
    UNIT_ASSERT(NumRead == 1);
    return Level == '0' ? PIN_LOW : PIN_HIGH;
}

void cGpioProc::SetPin(PinStates_e NewState) {
    UNIT_ASSERT(PinType == GPIO_TYPE_OUTPUT);
    UNIT_ASSERT(PinFd >= 0);
    off_t Offset = Platform::Lseek(PinFd, 0, SEEK_SET);
    UNIT_ASSERT(Offset == 0);
    // Any state other than low is written as '1', including PIN_UNKNOWN_STATE.
    const char Text[2] = {NewState == PIN_LOW ? '0' : '1', '\0'};
    ssize_t Written = Platform::Write(PinFd, Text, sizeof(Text));
    UNIT_ASSERT(Written == static_cast<ssize_t>(sizeof(Text)));
}
