#pragma once
// Rows of a program's colour and style tables and their loading into the
// framework's tables; each program keeps its own rows.

#include <cstddef>
#include <cstdint>

namespace FpStyleRows {
struct ColorRow {
    const char* pName;
    int R, G, B, A;
};

struct ButtonRow {
    const char* pName;
    const char* pBackground;
    const char* pCheckedBackground;
    const char* pText;
    const char* pCheckedText;
    int iRadius;
    int iBorderWidth;
};

struct LabelRow {
    const char* pName;
    const char* pBackground;
    const char* pText;
    int iRadius;
};

void AddColors(const ColorRow* pRows, size_t Count);
void AddButtonStyles(const ButtonRow* pRows, size_t Count);
void AddLabelStyles(const LabelRow* pRows, size_t Count);

template <typename Row, size_t N>
constexpr size_t CountOf(const Row (&)[N]) {
    return N;
}
}  // namespace FpStyleRows
