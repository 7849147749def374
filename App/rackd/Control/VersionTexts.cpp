/*
 * Turns board strap values into readable revision texts. Most functions mask the straps, look the
 * value up in a small table and fall back to an "Unknown" text that usually shows the numbers.
 * Callers supply a buffer of at least VERSION_TEXT_SIZE bytes. The front-panel functions also
 * return the combined number, even when no text matches it.
 */
#include "VersionTexts.h"

#include <cstdio>

#include "AoipCard.h"

struct RevisionRow_s {
    int Value;
    const char* pText;
};

static const RevisionRow_s MainBoardRows[] = {
    {0, "Rev. A"}, {1, "Rev. B"}, {3, "Rev. C0-C5"}, {4, "Rev. D0-D2"}, {5, "Rev. E0-E1"}};
static const RevisionRow_s RavennaRows[] = {{0, "Rev. A"}, {1, "Rev. B0-B1"}, {3, "Rev. C0-C2"}};
static const RevisionRow_s DanteRows[] = {{0, "Rev. A"}};
static const RevisionRow_s Lcd1RuRows[] = {{0, "Rev. A"}, {1, "Rev. B"}};
static const RevisionRow_s Graphics2RuRows[] = {{0x000, "Rev. A"}, {0x101, "Rev. B0-C1"}};

// The table length is deduced from the array, so rows can be added freely. Null means no match,
// which callers must check before printing.
template <size_t N>
static const char* Find(const RevisionRow_s (&Rows)[N], int Value) {
    for (const RevisionRow_s& Row : Rows)
        if (Row.Value == Value) return Row.pText;
    return nullptr;
}

void MainBoardVersionText(uint8_t Major, uint8_t Minor, char* pText) {
    const uint8_t Ma = Major & 0x1F;
    const uint8_t Mi = Minor & 0x0F;
    // Both parts must match. Major 0x23 is masked to 3 and with minor 4 gives "310015 Rev. D0-D2";
    // minor 2 has no row and major 5 is not accepted, so both end as unknown.
    const char* pLabel = (Ma == 3 || Ma == 4) ? Find(MainBoardRows, Mi) : nullptr;
    if (pLabel != nullptr)
        snprintf(pText, VERSION_TEXT_SIZE, "310015 %s", pLabel);
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x.%02x)", Ma, Mi);
}

void AoipAdapterVersionText(uint8_t Type, uint8_t Version, char* pText) {
    // Stays null for an unlisted card type as well as an unlisted version, so both share the
    // fallback below.
    const char* pLabel = nullptr;
    const char* pNumber = "";
    if (Type == ACT_NOT_PRESENT) {
        snprintf(pText, VERSION_TEXT_SIZE, "Not Present");
        return;
    }
    if (Type == ACT_RAVENNA) {
        pLabel = Find(RavennaRows, Version);
        pNumber = "310031";
    } else if (Type == ACT_DANTE) {
        pLabel = Find(DanteRows, Version);
        pNumber = "310032";
    }
    if (pLabel != nullptr)
        snprintf(pText, VERSION_TEXT_SIZE, "%s %s", pNumber, pLabel);
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x.%02x)", Type, Version);
}

// Returns string literals, which the caller must not free.
const char* AoipCardText(uint8_t Type) {
    switch (Type) {
        case ACT_DANTE:
            return "Dante";
        case ACT_RAVENNA:
            return "Ravenna";
        case ACT_NOT_PRESENT:
            return "Not Present";
        default:
            return "Unknown";
    }
}

int Graphics1RuText(uint8_t Major, uint8_t Minor, char* pText) {
    if (Major == 2 && Minor == 0)
        snprintf(pText, VERSION_TEXT_SIZE, "310041 Rev. B0-2");
    else if (Major == 2)
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown");
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x.%02x)", Major, Minor);
    return Major << 8 | Minor;
}

int Lcd1RuText(uint8_t Lcd, char* pText) {
    // Two straps count: 5 is masked to 1 and reads as revision B.
    const int Value = Lcd & 3;
    const char* pLabel = Find(Lcd1RuRows, Value);
    if (pLabel != nullptr)
        snprintf(pText, VERSION_TEXT_SIZE, "310042 %s", pLabel);
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x)", Value);
    return Value;
}

int Graphics2RuText(uint8_t Major, uint8_t Minor, char* pText) {
    // The major goes into the high byte to match the table keys: major 1 and minor 1 make 0x101,
    // "Rev. B0-C1".
    const int Value = (Major & 7) << 8 | (Minor & 3);
    const char* pLabel = Find(Graphics2RuRows, Value);
    if (pLabel != nullptr)
        snprintf(pText, VERSION_TEXT_SIZE, "310051 %s", pLabel);
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x.%02x)", Major & 7, Minor & 3);
    return Value;
}

int Lcd2RuText(uint8_t Lcd, char* pText) {
    // The first two straps tell revision A from B; the B adapters differ in
    // the upper straps, so those rows compare all four.
    const int Value = Lcd & 0x0F;
    // The upper straps do not matter for revision A: 4 gives its text but is returned as 4, while
    // 5 is unknown.
    if ((Lcd & 3) == 0)
        snprintf(pText, VERSION_TEXT_SIZE, "310052 Rev. A (Dawar / Solomon)");
    else if (Value == 1)
        snprintf(pText, VERSION_TEXT_SIZE, "310052-1 Rev. B (Densitron / Focaltech)");
    else if (Value == 6)
        snprintf(pText, VERSION_TEXT_SIZE, "310052-2 Rev. B (Dawar / Densitron)");
    else
        snprintf(pText, VERSION_TEXT_SIZE, "Unknown (0x%02x)", Value);
    return Value;
}
