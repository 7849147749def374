/*
 * Checks and copies network texts at two levels of strictness. IsValidSettings parses each static
 * field, while IsApplicable looks only at termination and characters. With DHCP on, both accept at
 * once without looking at the text fields.
 */
#include "IpValidate.h"

#include <cstring>

#include "NetText.h"

namespace FpIp {

bool IsValidAddress(const char* pText) { return FpNetText::IsValidAddress(pText); }

bool IsValidAddress(const QString& Text) {
    if (Text.size() > 15) return false;
    return IsValidAddress(Text.toLatin1().constData());
}

bool IsValidNetmask(const char* pText) { return FpNetText::IsValidNetmask(pText); }

bool IsValidNetmask(const QString& Text) {
    if (Text.size() > 15) return false;
    return IsValidNetmask(Text.toLatin1().constData());
}

bool IsValidMac(const QString& Text) {
    QByteArray Bytes = Text.toLatin1();
    // Six pairs and five separators make 17 characters.
    return Text.size() == 17 && FpNetText::IsValidMac(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

bool IsValidSettings(const IpSet_st& Settings) {
    if (Settings.IsDhcp) return true;
    for (const char* pField : {Settings.IpAddress, Settings.Netmask, Settings.Gateway, Settings.Dns})
        if (strnlen(pField, 16) > 15) return false;
    return IsValidAddress(Settings.IpAddress) && IsValidNetmask(Settings.Netmask) &&
           IsValidAddress(Settings.Gateway) && (Settings.Dns[0] == '\0' || IsValidAddress(Settings.Dns));
}

bool IsApplicable(const IpSet_st& Settings) {
    if (Settings.IsDhcp) return true;
    for (const char* pField : {Settings.IpAddress, Settings.Netmask, Settings.Gateway}) {
        const size_t Len = strnlen(pField, 16);
        if (Len > 15) return false;
        for (size_t i = 0; i < Len; ++i)
            if (pField[i] != '.' && (pField[i] < '0' || pField[i] > '9')) return false;
    }
    return true;
}

void CopyField(char (&Field)[16], const QString& Text) {
    QByteArray Bytes = Text.left(15).toLatin1();
    std::memset(Field, 0, sizeof(Field));
    // Latin-1 gives one byte per character, so at most 15 are copied and the zeroed last byte
    // remains as terminator.
    std::memcpy(Field, Bytes.constData(), static_cast<size_t>(qMin(Bytes.size(), 15)));
}

}  // namespace FpIp
