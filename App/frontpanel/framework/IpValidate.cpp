#include "IpValidate.h"

#include <arpa/inet.h>

#include <cstring>

namespace FpIp {

bool IsValidAddress(const char* pText) {
    if (pText == nullptr) return false;
    size_t Len = strnlen(pText, 16);
    if (Len == 0 || Len > 15) return false;
    struct in_addr Addr;
    return inet_pton(AF_INET, pText, &Addr) == 1;
}

bool IsValidAddress(const QString& Text) {
    if (Text.size() > 15) return false;
    return IsValidAddress(Text.toLatin1().constData());
}

bool IsValidNetmask(const char* pText) {
    if (!IsValidAddress(pText)) return false;
    struct in_addr Addr;
    inet_pton(AF_INET, pText, &Addr);
    uint32_t Mask = ntohl(Addr.s_addr);
    // Contiguous: the inverted mask plus one is a power of two (or zero).
    uint32_t Inverted = ~Mask;
    return (Inverted & (Inverted + 1)) == 0;
}

bool IsValidNetmask(const QString& Text) {
    if (Text.size() > 15) return false;
    return IsValidNetmask(Text.toLatin1().constData());
}

bool IsValidMac(const QString& Text) {
    if (Text.size() != 17) return false;
    for (int i = 0; i < 17; ++i) {
        QChar C = Text.at(i);
        if (i % 3 == 2) {
            if (C != ':') return false;
        } else {
            bool bHex = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
            if (!bHex) return false;
        }
    }
    return true;
}

bool IsValidSettings(const IpSet_st& Settings) {
    if (Settings.IsDhcp) return true;
    for (const char* pField : {Settings.IpAddress, Settings.Netmask, Settings.Gateway, Settings.Dns})
        if (strnlen(pField, 16) > 15) return false;
    return IsValidAddress(Settings.IpAddress) && IsValidNetmask(Settings.Netmask) &&
           IsValidAddress(Settings.Gateway) && (Settings.Dns[0] == '\0' || IsValidAddress(Settings.Dns));
}

void CopyField(char (&Field)[16], const QString& Text) {
    QByteArray Bytes = Text.left(15).toLatin1();
    std::memset(Field, 0, sizeof(Field));
    std::memcpy(Field, Bytes.constData(), static_cast<size_t>(qMin(Bytes.size(), 15)));
}

}  // namespace FpIp
