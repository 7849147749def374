/*
 * Formats named colours into complete Qt style sheets and keeps them in one static map. Init
 * empties the map and has the program's AddStyles refill it through SetStyle, and widgets then
 * fetch sheets by name. Colours and the build variant must be ready before Init, because both are
 * read while formatting.
 */
#include "ButtonStyle.h"

#include <cstdio>

#include "FpVariant.h"
#include "SysColor.h"
#include "ZmqQtPublisher.h"

QMap<QString, QString> cButtonStyle::Map;

void cButtonStyle::Init() {
    Map.clear();
    AddStyles();
}

void cButtonStyle::SetStyle(const QString& Name, const QString& Background, const QString& CheckedBackground,
                            const QString& Text, const QString& CheckedText, int iRadius, int iBorderWidth) {
    // The toLatin1() temporaries live until the snprintf call ends, so their pointers are valid
    // only inside that call.
    char Buf[512];
    int Len = std::snprintf(
        Buf, sizeof(Buf),
        "QPushButton, QLabel{color: %s;background-color: %s;border-width: %dpx;border-color: %s;"
        "border-style: outset;border-radius: %dpx;padding: 3px;}"
        "QPushButton:pressed{color: black;background-color: white;border-style: inset;}"
        "QPushButton:checked{color: %s;background-color: %s;border-style: inset;}"
        "QPushButton:disabled{color: black;background-color: %s;border-style: flat;}",
        cSysColor::GetColorString(Text).toLatin1().constData(),
        cSysColor::GetColorString(Background).toLatin1().constData(), iBorderWidth,
        FpVariant::Get().pButtonBorderColor, iRadius,
        cSysColor::GetColorString(CheckedText).toLatin1().constData(),
        cSysColor::GetColorString(CheckedBackground).toLatin1().constData(),
        cSysColor::GetColorString(QStringLiteral("Gray")).toLatin1().constData());
    // snprintf returns the full length wanted: 511 fits with its terminator, 512 is refused. A cut
    // sheet is never stored, and an earlier entry of that name stays.
    if (Len < 0 || Len >= static_cast<int>(sizeof(Buf))) {
        std::printf(BRX_ERROR "Style string is too long for %s.\n", Name.toLocal8Bit().constData());
        return;
    }
    Map.insert(Name, QString::fromLatin1(Buf, Len));
}

QString cButtonStyle::Get(const QString& Name) { return Map.value(Name); }
