#pragma once
// The other meter board's "SoloChannel" action.

#include <QObject>

class cJsonParsePeerChannelSolo : public QObject {
    Q_OBJECT
public:
    explicit cJsonParsePeerChannelSolo(QObject* pParent = nullptr);
    void Parse(const char* pText);

signals:
    void sigUpdateChannelSolo(int ChannelId, bool Soloed);
};
