#pragma once
// Text from another process quoted in a diagnostic: a bounded prefix with
// control bytes shown as '.', and the full length when it was cut, so one bad
// message cannot write megabytes into the log. Header only: the daemons and
// the touch-screen programs share it without sharing a library.

#include <cstddef>
#include <cstring>
#include <string>

namespace OutsideText {

constexpr size_t kQuoteChars = 64;

// Length bytes, which may hold NULs.
inline std::string QuoteBytes(const char* pText, size_t Length, size_t MaxChars = kQuoteChars) {
    if (pText == nullptr) return "(none)";
    const size_t Shown = Length < MaxChars ? Length : MaxChars;
    std::string Out;
    Out.reserve(Shown + 32);
    for (size_t i = 0; i < Shown; ++i) {
        const unsigned char C = static_cast<unsigned char>(pText[i]);
        Out.push_back(C < 0x20 || C == 0x7F ? '.' : static_cast<char>(C));
    }
    if (Shown < Length) Out += "... (" + std::to_string(Length) + " bytes)";
    return Out;
}

// A NUL-terminated text; looks at no more than it may show plus one byte.
inline std::string Quote(const char* pText, size_t MaxChars = kQuoteChars) {
    if (pText == nullptr) return "(none)";
    const size_t Length = strnlen(pText, MaxChars + 1);
    if (Length <= MaxChars) return QuoteBytes(pText, Length, MaxChars);
    return QuoteBytes(pText, MaxChars, MaxChars) + "...";
}

inline std::string Quote(const std::string& Text, size_t MaxChars = kQuoteChars) {
    return QuoteBytes(Text.data(), Text.size(), MaxChars);
}

// One diagnostic site that repeats a report only when its subject changes:
// the same bad input sent again and again is reported once.
class cOncePerChange {
public:
    // True when Subject differs from the last one reported here.
    bool ShouldReport(const std::string& Subject) {
        if (m_bHaveLast && Subject == m_Last) return false;
        m_Last = Subject;
        m_bHaveLast = true;
        return true;
    }
    void Reset() { m_bHaveLast = false; }

private:
    std::string m_Last;
    bool m_bHaveLast = false;
};

}  // namespace OutsideText
