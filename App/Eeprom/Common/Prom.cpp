/*
 * Keeps an image of the EEPROM in memory and writes it back page by page. Callers edit leeprom,
 * while Device holds what the part was last read to contain; SaveImage writes the pages on which
 * the two differ, then reads the part again to check. ImageRead guards this: without a successful
 * read there is nothing to compare with, and saving is refused. Written tells the owner, through
 * HasChanged, that the image was reloaded. Reads, writes and saves return true on failure.
 */
#include "Prom.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "NetworkUtils.h"

cProm* pProm = nullptr;

void CreateProm() {
    if (pProm == nullptr) pProm = new cProm();
}

// Clearing the pointer lets CreateProm build a new object and makes a second call harmless.
void DestroyProm() {
    delete pProm;
    pProm = nullptr;
}

cProm::cProm()
    : cI2cDevice(PROM_I2C_ADDRESS, I2C_BUS_1, "EEPROM"),
      WriteTimer(PROM_WRITE_POLL_MS),
      leeprom{},
      Written(false),
      WriteNeeded(false),
      ImageRead(false),
      Device{} {
    // After a failed read the object still exists, with Device all zero; RetryRead can load the
    // image later.
    ImageRead = !ReadProm(leeprom.bytes);
    if (ImageRead) Device = leeprom;
}

bool cProm::ReadProm(uint8_t* pRdBuf) {
    UNIT_ASSERT(pRdBuf != nullptr);
    return ReadRegs16(0, pRdBuf, PROM_SIZE, true);
}

// True means finished, the reverse of the write methods. It sends an address without data until
// the part acknowledges, and tries at least once before the time limit is tested.
bool cProm::PollWriteFinished() {
    WriteTimer.Restart(PROM_WRITE_POLL_MS);
    for (;;) {
        uint8_t Poll[2] = {PROM_POLL_ADDRESS >> 8, PROM_POLL_ADDRESS & 0xFF};
        // The part does not acknowledge until its write cycle is over.
        if (!Write(Poll, sizeof(Poll), false)) return true;
        Platform::Usleep(1000);
        if (WriteTimer.GetElapsedMs() > PROM_WRITE_POLL_MS) return false;
    }
}

// Sends the address, high byte first (0x0120 goes out as 01 20), and then a full page. Starting on
// a page boundary matters because an EEPROM wraps around inside a page instead of running on into
// the next.
bool cProm::WritePage(unsigned Page, const uint8_t* pData) {
    uint8_t Buf[2 + PROM_PAGE_SIZE];
    const unsigned Address = Page * PROM_PAGE_SIZE;
    Buf[0] = static_cast<uint8_t>(Address >> 8);
    Buf[1] = static_cast<uint8_t>(Address & 0xFF);
    std::memcpy(&Buf[2], pData, PROM_PAGE_SIZE);
    bool Failed = Write(Buf, sizeof(Buf), true);
    if (Failed) std::printf("EEPROM ERR: Writing page %u failed.\n", Page);
    // Waits even after a failed write, so that the next page does not meet a part that is still
    // busy.
    if (!PollWriteFinished()) {
        std::printf("EEPROM ERR: Timed out while writing page %u.\n", Page);
        Failed = true;
    }
    return Failed;
}

// Writes every page without comparing, and goes on after a failed one so that the rest still get
// their data.
bool cProm::WriteProm(uint8_t* pWrBuf) {
    UNIT_ASSERT(pWrBuf != nullptr);
    bool Failed = false;
    for (unsigned Page = 0; Page < PROM_NUM_PAGES; ++Page) {
        if (WritePage(Page, &pWrBuf[Page * PROM_PAGE_SIZE])) Failed = true;
    }
    return Failed;
}

bool cProm::SaveImage() {
    if (!ImageRead) {
        std::printf("EEPROM ERR: The EEPROM could not be read; its image is not written.\n");
        return true;
    }
    bool Failed = false;
    // A copy is needed because the read-back below overwrites leeprom.
    const eeprom_u Wanted = leeprom;
    for (unsigned Page = 0; Page < PROM_NUM_PAGES; ++Page) {
        const unsigned Offset = Page * PROM_PAGE_SIZE;
        if (std::memcmp(&Wanted.bytes[Offset], &Device.bytes[Offset], PROM_PAGE_SIZE) == 0) continue;
        if (WritePage(Page, &Wanted.bytes[Offset])) Failed = true;
    }
    WriteNeeded = false;
    Written = true;
    // What the part holds now, whatever the writes did.
    ImageRead = !ReadProm(leeprom.bytes);
    // With ImageRead now false, further saves are refused until RetryRead succeeds.
    if (!ImageRead) return true;
    Device = leeprom;
    // Checks the skipped pages as well, so a page that changed by itself is also reported.
    for (unsigned Page = 0; Page < PROM_NUM_PAGES; ++Page) {
        const unsigned Offset = Page * PROM_PAGE_SIZE;
        if (std::memcmp(&Wanted.bytes[Offset], &leeprom.bytes[Offset], PROM_PAGE_SIZE) != 0) {
            std::printf("EEPROM ERR: Page %u does not hold what was written.\n", Page);
            Failed = true;
        }
    }
    return Failed;
}

// Returns false once an image is present and true while the part stays unreadable. A part marked
// as not operational is probed first, and the read is tried only if it answers.
bool cProm::RetryRead() {
    if (ImageRead) return false;
    if (!DeviceHealth.DeviceIsOperational && !DeviceExists()) return true;
    ImageRead = !ReadProm(leeprom.bytes);
    if (!ImageRead) return true;
    Device = leeprom;
    // The fresh image has replaced any edits made before it, so nothing is left to write.
    WriteNeeded = false;
    // The owner rebuilds what it derives from the image.
    Written = true;
    return false;
}

// Reading clears the flag, so several reloads between two calls are reported once.
bool cProm::HasChanged() {
    bool Was = Written;
    Written = false;
    return Was;
}

// The buffer must hold PROM_SN_SIZE + 1 bytes, as the stored field has no terminator of its own.
void cProm::GetSerialNumber(char* pSn) {
    UNIT_ASSERT(pSn != nullptr);
    std::memcpy(pSn, leeprom.s.sn, PROM_SN_SIZE);
    pSn[PROM_SN_SIZE] = '\0';
}

void cProm::GetUnitName(char* pName) {
    UNIT_ASSERT(pName != nullptr);
    std::memcpy(pName, leeprom.s.unit_name, PROM_UNIT_NAME_SIZE);
    pName[PROM_UNIT_NAME_SIZE] = '\0';
}

// Changes the image in memory; the part keeps the old name until SaveImage. Longer names are cut
// at PROM_UNIT_NAME_MAX.
void cProm::SetUnitName(const char* pName) {
    if (pName == nullptr) return;
    const size_t Len = strnlen(pName, PROM_UNIT_NAME_MAX);
    // Clears the whole field first, so a shorter name leaves no tail of the old one.
    std::memset(leeprom.s.unit_name, 0, PROM_UNIT_NAME_SIZE);
    std::memcpy(leeprom.s.unit_name, pName, Len);
    WriteNeeded = true;
}

bool cProm::SerialNumberStringIsValid(const char* pSerial) {
    if (pSerial == nullptr) {
        std::printf("EEPROM ERR: Null serial number or unit name in MakeValid().\n");
        return false;
    }
    if (std::strlen(pSerial) != PROM_SN_SIZE) {
        std::printf("EEPROM ERR: Serial number must be exactly %d digits long.\n", PROM_SN_SIZE);
        return false;
    }
    for (const char* p = pSerial; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            std::printf("EEPROM ERR: Serial number must consist only of digits 0-9.\n");
            return false;
        }
    }
    return true;
}

// Returns true when the input is refused. All checks come before the image is cleared, so a
// refusal leaves it as it was.
bool cProm::MakeValid(const char* serial, const char* unit_name) {
    if (unit_name == nullptr) {
        std::printf("EEPROM ERR: Null unit name in MakeValid().\n");
        return true;
    }
    if (std::strlen(unit_name) > PROM_UNIT_NAME_MAX) {
        std::printf("EEPROM ERR: Unit name is longer than %d characters.\n", PROM_UNIT_NAME_MAX);
        return true;
    }
    if (!SerialNumberStringIsValid(serial)) return true;
    std::memset(leeprom.bytes, 0, sizeof(leeprom.bytes));
    std::memcpy(leeprom.s.sn, serial, PROM_SN_SIZE);
    GetMacBytesFromIoctl(leeprom.s.mac);
    std::memcpy(leeprom.s.unit_name, unit_name, std::strlen(unit_name));
    WriteNeeded = true;
    return false;
}

void cProm::Erase() {
    std::memset(leeprom.bytes, 0xFF, sizeof(leeprom.bytes));
    WriteProm(leeprom.bytes);
    // The image then shows what the part really holds, whether or not the writes worked.
    ImageRead = !ReadProm(leeprom.bytes);
    if (ImageRead) Device = leeprom;
    Written = true;
}

void cProm::Print() {
    char Name[PROM_UNIT_NAME_SIZE + 1];
    GetUnitName(Name);
    std::printf("\n");
    std::printf(" Unit Name:      %s\n", Name);
    std::printf(" Serial Number:  ");
    text_key_print(leeprom.s.sn, PROM_SN_SIZE);
    std::printf("\n");
    std::printf(" Mac Address:    ");
    mac_addr_print(leeprom.s.mac);
    std::printf("\n");
    std::printf("\n");
}

// Takes a count because the text may lack a terminator. Zero bytes print as '0': "12" followed by
// two zero bytes, with count 4, prints 1200.
void text_key_print(const char* text, int count) {
    UNIT_ASSERT(text != nullptr);
    for (int i = 0; i < count; ++i) std::printf("%c", text[i] == '\0' ? '0' : text[i]);
}

void mac_addr_print(const uint8_t* mac) {
    UNIT_ASSERT(mac != nullptr);
    for (int i = 0; i < 5; ++i) std::printf("%02x:", mac[i]);
    std::printf("%02x", mac[5]);
}

// Returns 1 on success and 0 for a text longer than 18 characters. Each character becomes two
// digits, 'A' (0x41) giving "41", so out needs up to 36 bytes; no terminator is added.
int bin_to_hex(const char* text, char* out) {
    UNIT_ASSERT(text != nullptr);
    UNIT_ASSERT(out != nullptr);
    size_t Len = std::strlen(text);
    if (Len > 18) return 0;
    static const char Digits[] = "0123456789abcdef";
    for (size_t i = 0; i < Len; ++i) {
        // Unsigned, so that a character above 0x7F cannot give a negative index into Digits.
        const uint8_t c = static_cast<uint8_t>(text[i]);
        out[2 * i] = Digits[c >> 4];
        out[2 * i + 1] = Digits[c & 0x0F];
    }
    return 1;
}
