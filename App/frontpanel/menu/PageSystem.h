#pragma once
// The system pages reached from the system options: information, software
// update, factory reset and reboot.

#include <QAbstractTableModel>
#include <QLabel>

#include "IpSet.h"
#include "MenuRecords.h"
#include "PageBase.h"

class QMessageBox;
class QScrollBar;
class QTableView;
class QGridLayout;
class QHBoxLayout;
class cButtonMain;
class cButtonStyled;
class cLabelMenu;
class cZmqQtPublisher;
class cJsonPublishMeters;
class cJsonPublishSysUpdate;

class cSysInfoMenu : public cPageBase {
    Q_OBJECT
public:
    explicit cSysInfoMenu(QWidget* pParent = nullptr);
    // Serial Number, MAC Address, System IP Address, Software Version, FPGA Version.
    QString Value(int i) const { return m_pValues[i]->text(); }
    static QString GetMacAdd();

public slots:
    void sltRxUnitInfo(SysInfo_s* pInfo);
    void sltSetIp(IpSet_st* pIpSet);
    void sltCancelExit();

private:
    QLabel* m_pValues[5];
};

class cSUDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit cSUDataModel(QObject* pParent = nullptr) : QAbstractTableModel(pParent) {}
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    void setData(const SystemUpdate_t* pRecord);

private:
    const SystemUpdate_t* m_pRecord = nullptr;
};

class cSystemUpdate : public cPageBase {
    Q_OBJECT
public:
    explicit cSystemUpdate(QWidget* pParent = nullptr);
    void InitPublisher(cZmqQtPublisher* pPubWeb);
    void InitPubMeters(cZmqQtPublisher* pPubMeters);
    QLabel* Notice() const { return m_pNotice; }
    QTableView* Table() const { return m_pTable; }
    QMessageBox* ConfirmBox() const { return m_pBox; }
    bool Upgrading() const { return m_bUpgrading; }
    QString Version() const { return m_pVersion->text(); }
    cButtonMain* BackButton() const { return m_pBack; }

public slots:
    void slotSetSUInfo(SystemUpdate_t* pRecord);
    void sltSUTableClicked(const QModelIndex& Index);
    void slotSetUpdateMessage(const char* pMessage);
    void sltCancelExit();

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    cLabelMenu* m_pTitle;
    cButtonMain* m_pBack;
    QLabel* m_pVersion;
    QLabel* m_pNotice;
    QTableView* m_pTable;
    QScrollBar* m_pScroll;
    QMessageBox* m_pBox;
    cSUDataModel* m_pModel;
    // The offer as it was when shown: the listener's record changes with
    // every message.
    SystemUpdate_t m_Shown{};
    bool m_bHaveRecord = false;
    bool m_bUpgrading = false;
    cJsonPublishSysUpdate* m_pUpdate = nullptr;
    cJsonPublishMeters* m_pMeters = nullptr;
};

// The yes/no pages whose "Yes" restarts the unit.
class cQuestionPage : public cPageBase {
    Q_OBJECT
public:
    QLabel* Question() const { return m_pQuestion; }
    void InitPubMeters(cZmqQtPublisher* pPubMeters);

public slots:
    void sltCancelExit();

protected:
    cQuestionPage(const char* pTitle, const QString& Question, QWidget* pParent);
    // Shows the notice, tells the meter boards, then runs the commands once
    // the notice is on the screen. Commands marked Required must succeed.
    struct Command_s {
        const char* pCommand;
        bool Required;
    };
    void Run(const QString& Notice, int MeterPageId, const Command_s* pCommands, int Count);

    QLabel* m_pQuestion;
    cButtonMain* m_pBack;
    cButtonStyled* m_pYes;
    cButtonStyled* m_pNo;
    QString m_QuestionText;
    cJsonPublishMeters* m_pMeters = nullptr;
};

class cResetFactory : public cQuestionPage {
    Q_OBJECT
public:
    explicit cResetFactory(QWidget* pParent = nullptr);
public slots:
    void slotFactoryReset();
};

class cSystemReboot : public cQuestionPage {
    Q_OBJECT
public:
    explicit cSystemReboot(QWidget* pParent = nullptr);
public slots:
    void slotSystemReboot();
};
