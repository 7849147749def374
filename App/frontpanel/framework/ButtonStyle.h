#pragma once
// Process-wide table of push-button style sheets, built from named colours.

#include <QMap>
#include <QString>
#include <cstdint>

class cButtonStyle {
public:
    static void Init();
    static void SetStyle(const QString& Name, const QString& Background, const QString& CheckedBackground,
                         const QString& Text, const QString& CheckedText, int iRadius, int iBorderWidth);
    // Empty for an unknown name (Qt's default look).
    static QString Get(const QString& Name);
    // Defined by each program.
    static void AddStyles();
    static int Count() { return Map.size(); }

    static QMap<QString, QString> Map;
};
