#pragma once
// Sends the management settings typed on the panel to the web server as
// "IpMgmtFp".

#include <QObject>

#include "IpSet.h"

class cZmqQtPublisher;

class cJpnIpSet : public QObject {
    Q_OBJECT
public:
    explicit cJpnIpSet(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void Publish(const IpSet_st& Settings);

private:
    cZmqQtPublisher* m_pPub;
};
