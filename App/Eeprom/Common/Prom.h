#pragma once
// The identity EEPROM: a RAM image of the whole 4096-byte part, read at
// creation, written back page by page with completion polling, and the
// identity fields inside it (serial number, MAC address, unit name).

#include <cstddef>
#include <cstdint>

#include "I2cDevice.h"
#include "Timer.h"

enum {
    PROM_SIZE = 4096,
    PROM_PAGE_SIZE = 32,
    PROM_NUM_PAGES = PROM_SIZE / PROM_PAGE_SIZE,
    PROM_SN_SIZE = 6,
    PROM_MAC_SIZE = 6,
    PROM_UNIT_NAME_SIZE = 16,
    PROM_UNIT_NAME_MAX = PROM_UNIT_NAME_SIZE - 1,
    PROM_I2C_ADDRESS = 0x50,
    PROM_POLL_ADDRESS = 0x0FFE,
    PROM_WRITE_POLL_MS = 20,
};

struct PromImage_s {
    char sn[PROM_SN_SIZE];
    uint8_t mac[PROM_MAC_SIZE];
    uint8_t filler1[4];
    uint8_t reserved[4032];
    char unit_name[PROM_UNIT_NAME_SIZE];
    uint8_t PollArea[PROM_PAGE_SIZE];
};

union eeprom_u {
    uint8_t bytes[PROM_SIZE];
    PromImage_s s;
};
static_assert(sizeof(eeprom_u) == PROM_SIZE, "the image is the whole part");
static_assert(offsetof(PromImage_s, unit_name) == 4048, "unit name offset");

class cProm : public cI2cDevice {
public:
    cProm();

    // One combined transfer of the whole part; true on failure.
    bool ReadProm(uint8_t* pRdBuf);
    // Every page in order; true when any page write or its completion failed.
    bool WriteProm(uint8_t* pWrBuf);
    // True when the part acknowledged within the poll limit.
    bool PollWriteFinished();
    // Writes the pages that differ from what the part holds, then reads the
    // part back. Refused (true) while the image is unknown: writing it would
    // put whatever the RAM holds over the part. True on any failure.
    bool SaveImage();
    // Reads the part again when the last read failed (a dead device is
    // probed first); true when the image is still not known.
    bool RetryRead();
    bool HasChanged();

    void GetSerialNumber(char* pSn);
    void GetUnitName(char* pName);
    void SetUnitName(const char* pName);
    static bool SerialNumberStringIsValid(const char* pSerial);
    bool MakeValid(const char* serial, const char* unit_name);
    void Erase();
    void Print();

    bool IsImageRead() const { return ImageRead; }
    bool IsWriteNeeded() const { return WriteNeeded; }

    cTimer WriteTimer;
    eeprom_u leeprom;
    bool Written;
    bool WriteNeeded;
    bool ImageRead;

private:
    bool WritePage(unsigned Page, const uint8_t* pData);
    // What the part held at the last successful read.
    eeprom_u Device;
};

// The program's single EEPROM object.
extern cProm* pProm;
void CreateProm();
void DestroyProm();

// Prints Count characters, zero bytes as "0".
void text_key_print(const char* text, int count);
void mac_addr_print(const uint8_t* mac);
// Two lower-case hex digits per character of a text of at most 18
// characters (no terminator written); 1, or 0 for a longer text.
int bin_to_hex(const char* text, char* out);
