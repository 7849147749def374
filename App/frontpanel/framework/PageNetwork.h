/*
 * Declares a page widget that keeps one IpSet_st by value and gives read-only access to it, to the
 * keypad and to the index of the edited field.
 */
#pragma once
// "Network Config": DHCP or a static address, mask, gateway and DNS, typed on
// the keypad and sent to the web server on Save.

#include "ButtonStyled.h"
#include "IpSet.h"
#include "JpnIpSet.h"
#include "LabelMenu.h"
#include "NumericKeyboard.h"
#include "PageBase.h"

class cZmqQtPublisher;

class cPageNetwork : public cPageBase {
    Q_OBJECT
public:
    explicit cPageNetwork(QWidget* pParent = nullptr);
    void initIpPublisher(cZmqQtPublisher* pPubHwConfig_in);
    void UpdateGraphicsFromIpSet();
    void UpdateIpSetFromGraphics();

    // Hands out a reference into the page, not a copy: it shows later changes to m_IpSet and must
    // not outlive the page.
    const IpSet_st& Settings() const { return m_IpSet; }
    cNumericKeyboard* Keyboard() const { return m_pKeyboard; }
    int EditedField() const { return m_iField; }

public slots:
    void sltNewConfigReceived(IpSet_st* pIpSet);
    void sltAddress();
    void sltMask();
    void sltGateway();
    void sltDns();
    void sltCancelExit();
    void sltSaveExit();
    void sltToggleDhcpMode();
    void sltReceiveValue(QString Value);
    void sltForceCancelExit() override;

private:
    void EditField(int iField);
    void SetEntriesEnabled(bool bEnabled);

    IpSet_st m_IpSet;
    KeyboardData_s m_KeyData;
    int m_iField = 0;
    // Starts as null, so it can be tested before use; the widget pointers below have no initial
    // value and must be assigned before anything reads them.
    cJpnIpSet* m_pIpPub = nullptr;
    cLabelMenu* m_pTitle;
    cButtonStyled* m_pDhcp;
    cButtonStyled* m_pNames[4];
    cButtonStyled* m_pValues[4];
    cButtonStyled* m_pSave;
    cButtonStyled* m_pCancel;
    cNumericKeyboard* m_pKeyboard;
};
