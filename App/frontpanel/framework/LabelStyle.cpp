/*
 * Formats label sheets from named colours into a static map that labels read by name. Init clears
 * and refills it through AddStyles, so the colours must be ready first and labels created
 * afterwards.
 */
#include "LabelStyle.h"

#include <cstdio>

#include "SysColor.h"
#include "ZmqQtPublisher.h"

QMap<QString, QString> cLabelStyle::Map;

void cLabelStyle::Init() {
    Map.clear();
    AddStyles();
}

void cLabelStyle::SetStyle(const QString& Name, const QString& Background, const QString& Text,
                           uint8_t Radius) {
    char Buf[256];
    int Len = std::snprintf(Buf, sizeof(Buf),
                            "QLabel{color: %s;background-color: %s;border-width: 1px;border-color: black;"
                            "border-style: solid;border-radius: %d;padding: 3px;font-family: Arial;"
                            "padding-left: 5px;padding-right: 5px;}",
                            cSysColor::GetColorString(Text).toLatin1().constData(),
                            cSysColor::GetColorString(Background).toLatin1().constData(), Radius);
    // At most 255 characters fit beside the terminator; a longer sheet is reported and not stored,
    // leaving an earlier one of that name.
    if (Len < 0 || Len >= static_cast<int>(sizeof(Buf))) {
        std::printf(BRX_ERROR "Style string is too long for %s.\n", Name.toLocal8Bit().constData());
        return;
    }
    Map.insert(Name, QString::fromLatin1(Buf, Len));
}

QString cLabelStyle::Get(const QString& Name) {
    // Searching with an iterator tells a missing name from a stored empty sheet, and adds no
    // entry.
    auto It = Map.constFind(Name);
    if (It != Map.constEnd()) return It.value();
    std::printf(BRX_ERROR "Style string %s could not be found in the list.\n",
                Name.toLocal8Bit().constData());
    return QString();
}
