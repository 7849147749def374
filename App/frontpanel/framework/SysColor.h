#pragma once
// Process-wide table of named colours. The program supplies the contents
// (AddColors); widgets ask for colours by name only.

#include <QColor>
#include <QMap>
#include <QString>

class cSysColor {
public:
    // Registers the program's colours; on a display that swaps red and blue
    // every colour is stored exchanged.
    static void Init();
    static QColor GetColor(const QString& Name);
    static QString GetColorString(const QString& Name);
    static QColor SwapRedAndBlue(const QColor& Color);
    // Defined by each program.
    static void AddColors();
    // Used by AddColors; a later entry under the same name replaces the first.
    static void AddColor(const QString& Name, int iRed, int iGreen, int iBlue, int iAlpha = 255);
    static int Count() { return ColorMap.size(); }

    static QMap<QString, QColor> ColorMap;
};
