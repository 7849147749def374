/*
 * Turns addresses and the printed output of network tools into checked strings or yes/no answers,
 * keeping no state between calls. The checks build on each other: a mask must first pass as an
 * address, and so must a main board address unless a meter board asks. The output parsers share
 * one line walker, whose callback returns true to stop at the first line it accepts. Input that
 * does not fit gives false or an empty string, so callers test the result.
 */
#include "NetText.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace FpNetText {

namespace {
// The value after "Key" or "Key:" in the line, up to the next blank.
std::string ValueAfter(const std::string& Line, const char* pKey) {
    size_t At = Line.find(pKey);
    if (At == std::string::npos) return std::string();
    size_t i = At + std::strlen(pKey);
    while (i < Line.size() && (Line[i] == ':' || Line[i] == ' ')) ++i;
    size_t End = i;
    while (End < Line.size() && !std::isspace(static_cast<unsigned char>(Line[End]))) ++End;
    return Line.substr(i, End - i);
}

template <class tFn>
void ForEachLine(const std::string& Text, tFn Fn) {
    size_t Start = 0;
    // The <= lets an empty text, or one ending in a line feed, yield a last empty line. Start then
    // becomes size + 1, which ends the loop.
    while (Start <= Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        if (Fn(Text.substr(Start, End - Start))) return;
        Start = End + 1;
    }
}
}  // namespace

bool IsValidAddress(const char* pText) {
    if (pText == nullptr) return false;
    // Reads 16 bytes at most, so a 16-byte field without a terminator is not overrun; it counts as
    // 16 long and is refused.
    size_t Len = strnlen(pText, 16);
    if (Len == 0 || Len > 15) return false;
    struct in_addr Addr;
    return inet_pton(AF_INET, pText, &Addr) == 1;
}

bool IsValidNetmask(const char* pText) {
    if (!IsValidAddress(pText)) return false;
    struct in_addr Addr;
    inet_pton(AF_INET, pText, &Addr);
    // Contiguous: the inverted mask plus one is a power of two (or zero).
    uint32_t Inverted = ~ntohl(Addr.s_addr);
    return (Inverted & (Inverted + 1)) == 0;
}

bool IsValidMac(const char* pText, size_t Len) {
    if (pText == nullptr || Len != 17) return false;
    for (size_t i = 0; i < 17; ++i) {
        // Separators stand at indexes 2, 5, 8, 11 and 14.
        if (i % 3 == 2) {
            if (pText[i] != ':') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(pText[i]))) {
            return false;
        }
    }
    return true;
}

std::string MainBoardAddress(const char* pBytes, size_t Len, bool bMeterBoard) {
    if (pBytes == nullptr) return std::string();
    std::string Text;
    for (size_t i = 0; i < Len; ++i)
        if (pBytes[i] != '\n') Text += pBytes[i];
    if (Text.compare(0, 8, "169.254.") != 0) return std::string();
    if (bMeterBoard) return Text;
    // Must come before the c_str() check below, which would stop at an embedded zero byte and
    // accept just the part in front of it.
    if (Text.size() > 15 || Text.find('\0') != std::string::npos) return std::string();
    if (!IsValidAddress(Text.c_str())) return std::string();
    return Text;
}

std::string InetAddress(const std::string& IpAddrOutput) {
    std::string Address;
    ForEachLine(IpAddrOutput, [&](const std::string& Line) {
        size_t At = Line.find("inet ");
        if (At == std::string::npos) return false;
        // Skips the five characters of "inet ". An "inet6 " line does not match the search,
        // because a 6 follows the t.
        size_t i = At + 5;
        while (i < Line.size() && Line[i] == ' ') ++i;
        size_t End = i;
        while (End < Line.size() && Line[End] != '/' && !std::isspace(static_cast<unsigned char>(Line[End])))
            ++End;
        Address = Line.substr(i, End - i);
        return true;
    });
    return Address;
}

bool IfconfigBroadcastAndMask(const std::string& IfconfigOutput, std::string* pBroadcast,
                              std::string* pMask) {
    bool bFound = false;
    ForEachLine(IfconfigOutput, [&](const std::string& Line) {
        if (Line.find("Mask:") != std::string::npos) {
            *pBroadcast = ValueAfter(Line, "Bcast");
            *pMask = ValueAfter(Line, "Mask");
            bFound = true;
        } else if (Line.find("netmask ") != std::string::npos) {
            *pBroadcast = ValueAfter(Line, "broadcast");
            *pMask = ValueAfter(Line, "netmask");
            bFound = true;
        }
        return bFound;
    });
    return bFound;
}

std::string GatewayFromBroadcast(const std::string& Broadcast) {
    std::string Gateway;
    size_t i = 0;
    while (i < Broadcast.size()) {
        if (Broadcast.compare(i, 3, "255") == 0) {
            Gateway += '1';
            i += 3;
        } else {
            Gateway += Broadcast[i++];
        }
    }
    return Gateway;
}

bool HasDefaultRouteVia(const std::string& IpRouteOutput, const std::string& Gateway) {
    // Without this, a line of just "default via" would match, since its third word is empty.
    if (Gateway.empty()) return false;
    bool bFound = false;
    ForEachLine(IpRouteOutput, [&](const std::string& Line) {
        // "default via G dev D ...", the words apart by blanks.
        std::string Words[3];
        size_t i = 0;
        for (std::string& Word : Words) {
            while (i < Line.size() && std::isblank(static_cast<unsigned char>(Line[i]))) ++i;
            size_t End = i;
            while (End < Line.size() && !std::isspace(static_cast<unsigned char>(Line[End]))) ++End;
            Word = Line.substr(i, End - i);
            i = End;
        }
        bFound = Words[0] == "default" && Words[1] == "via" && Words[2] == Gateway;
        return bFound;
    });
    return bFound;
}

}  // namespace FpNetText
