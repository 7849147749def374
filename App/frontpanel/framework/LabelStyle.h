#pragma once
// Process-wide table of label style sheets, built from named colours.

#include <QMap>
#include <QString>
#include <cstdint>

class cLabelStyle {
public:
    static void Init();
    static void SetStyle(const QString& Name, const QString& Background, const QString& Text, uint8_t Radius);
    // Empty, with a message, for an unknown name.
    static QString Get(const QString& Name);
    // Defined by each program.
    static void AddStyles();
    static int Count() { return Map.size(); }

    static QMap<QString, QString> Map;
};
