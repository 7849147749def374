#pragma once
// The other meter board's "SoloCluster" action.

#include <QObject>

class cJsonParsePeerClusterSolo : public QObject {
    Q_OBJECT
public:
    explicit cJsonParsePeerClusterSolo(QObject* pParent = nullptr);
    void Parse(const char* pText);

signals:
    void sigUpdateClusterSolo(int ClusterId, bool Soloed);
};
