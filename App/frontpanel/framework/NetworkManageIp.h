#pragma once
// The panels' window on the unit's network: the main board's address, an
// interface's address and MAC, and (menu program) applying the management
// port settings: a static address on eth0:0, or DHCP on the macvlan mac0.
//
// Commands run from argument lists through the platform layer; no text from
// outside ever reaches a shell.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IpSet.h"

#define NETWORK_ERROR "NETWORK_ERROR : "

class cNetworkManageIp : public QObject {
    Q_OBJECT
public:
    explicit cNetworkManageIp(QObject* pParent = nullptr);

    QString GetBoardIP();
    static QString GetBoardIpForInterface(const QString& Interface);
    static QString GetBoardMacForInterface(const QString& Interface);
    // Applies the settings, the same ones again too (a DHCP apply asks for a
    // new lease). True when they were refused or a command failed (reported).
    bool SetNetworkInfo(const IpSet_st& Settings);

    bool IsWaitingForLease() const { return m_pCheckTimer->isActive(); }
    QString CurrentGateway() const { return QString::fromLatin1(m_CurrentGateway); }

    // Tests answer the interface queries themselves: (name, wants MAC).
    using InterfaceQuery_t = std::function<QString(const QString& Interface, bool bMac)>;
    static void SetInterfaceQueryForTests(InterfaceQuery_t Query);

    static const char* const pStaticDhcpFile;
    static const char* const pMacvlanMacFile;
    static const char* const pDhclientConf;
    static const char* const pUdevNetRules;
    static const char* const pMeterMbAddressFile;
    static const char* const pMainMbAddressFile;

signals:
    void sigNewIpSet(IpSet_st* pIpSet);

public slots:
    void sltSetNetworkInfo(IpSet_st* pIpSet_in);
    void sltCheckIp();

private:
    // True on failure; bMayFail: a failure is expected at times (nothing to
    // release or delete) and only noted.
    bool Run(const std::vector<std::string>& Argv, bool bMayFail, std::string* pOutput = nullptr);
    static bool Succeeded(const std::vector<std::string>& Argv, int Status);
    static void ReportFailure(const std::vector<std::string>& Argv, int Status);
    // route add default gw G; a default route through G already there counts as added.
    bool AddDefaultRoute(const char* pGateway, bool bMayFail);
    bool ApplyDhcp();
    bool ApplyStatic(const IpSet_st& Settings);
    QString MacvlanMac(bool* pFailed);
    // One more "timeout 10" line on every DHCP apply.
    bool AppendDhclientTimeout();
    void EndWait();

    char m_CurrentGateway[16];
    QTimer* m_pCheckTimer;
    IpSet_st m_Settings;
    uint8_t m_WaitCount = 0;
};
