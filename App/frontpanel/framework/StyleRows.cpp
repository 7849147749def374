/*
 * Copies a program's constant rows one by one, in table order, into the static colour, button and
 * label tables.
 */
#include "StyleRows.h"

#include "ButtonStyle.h"
#include "LabelStyle.h"
#include "SysColor.h"

namespace FpStyleRows {

// Order matters when a name occurs twice: the later row replaces the earlier one.
void AddColors(const ColorRow* pRows, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        const ColorRow& Row = pRows[i];
        cSysColor::AddColor(Row.pName, Row.R, Row.G, Row.B, Row.A);
    }
}

void AddButtonStyles(const ButtonRow* pRows, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        const ButtonRow& Row = pRows[i];
        cButtonStyle::SetStyle(Row.pName, Row.pBackground, Row.pCheckedBackground, Row.pText,
                               Row.pCheckedText, Row.iRadius, Row.iBorderWidth);
    }
}

void AddLabelStyles(const LabelRow* pRows, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        const LabelRow& Row = pRows[i];
        // The cast keeps only the low eight bits, so a radius must lie in 0 to 255; 300 would
        // arrive as 44.
        cLabelStyle::SetStyle(Row.pName, Row.pBackground, Row.pText, static_cast<uint8_t>(Row.iRadius));
    }
}

}  // namespace FpStyleRows
