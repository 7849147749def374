/*
 * Keeps one static map from name to colour, filled by Init and read by the getters, so Init has to
 * run before widgets ask for colours.
 */
#include "SysColor.h"

#include <cstdio>

#include "FpVariant.h"
#include "ZmqQtPublisher.h"

QMap<QString, QColor> cSysColor::ColorMap;

void cSysColor::Init() {
    ColorMap.clear();
    AddColors();
    // Swapped once after loading, so the getters need no case for the display; clearing first
    // keeps a second Init from swapping twice.
    if (FpVariant::Get().bExchangeRedBlue) {
        for (auto It = ColorMap.begin(); It != ColorMap.end(); ++It) It.value() = SwapRedAndBlue(It.value());
    }
}

void cSysColor::AddColor(const QString& Name, int iRed, int iGreen, int iBlue, int iAlpha) {
    ColorMap.insert(Name, QColor(iRed, iGreen, iBlue, iAlpha));
}

QColor cSysColor::GetColor(const QString& Name) {
    auto It = ColorMap.constFind(Name);
    if (It != ColorMap.constEnd()) return It.value();
    std::printf(BRX_ERROR "Color %s could not be found in the color map.\n", Name.toLocal8Bit().constData());
    // An unknown name still gives a usable colour: the entry Red, or 255,0,0 if that is missing
    // too.
    return ColorMap.value(QStringLiteral("Red"), QColor(255, 0, 0, 255));
}

QString cSysColor::GetColorString(const QString& Name) {
    QColor C = GetColor(Name);
    return QString::asprintf("rgba(%d, %d, %d, %d)", C.red(), C.green(), C.blue(), C.alpha());
}

QColor cSysColor::SwapRedAndBlue(const QColor& Color) {
    return QColor(Color.blue(), Color.green(), Color.red(), Color.alpha());
}
