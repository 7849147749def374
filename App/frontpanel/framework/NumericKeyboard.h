#pragma once
// Numeric keypad that opens over a page to type an address.

#include <QButtonGroup>
#include <QString>
#include <cstdint>

#include "ButtonStyled.h"
#include "LabelStyled.h"
#include "PageBase.h"

// What a page hands to the keypad. The validator says when Enter may be used
// (none: always); a maximum length of 16 or more means 15.
struct KeyboardData_s {
    QString Title;
    QString Value;
    bool (*pValidator)(const QString& Value) = nullptr;
    int8_t MaxLength = 15;
};

class cNumericKeyboard : public cPageBase {
    Q_OBJECT
public:
    explicit cNumericKeyboard(QWidget* pParent = nullptr);
    void Setup(const KeyboardData_s& Data);
    void ResetValues();

    QString Value() const { return m_Value; }
    QString Title() const { return m_pTitle->text(); }
    bool IsEnterEnabled() const { return m_pEnter->isEnabled(); }
    int MaxLength() const { return m_MaxLength; }

signals:
    void sigNewValue(QString Value);
    void sigExitKeyboard();

public slots:
    void sltTextButtonClicked(QAbstractButton* pButton);
    void sltClear();
    void sltNewValue(QString Value);
    void sltEnter();
    void sltBackspace();
    void sltExit();

private:
    void ShowValue();
    static bool AlwaysValid(const QString&) { return true; }

    cLabelStyled* m_pTitle;
    cLabelStyled* m_pValueLabel;
    QButtonGroup* m_pKeys;
    cButtonStyled* m_pBackspace;
    cButtonStyled* m_pClear;
    cButtonStyled* m_pCancel;
    cButtonStyled* m_pEnter;
    bool (*m_pValidator)(const QString&) = &cNumericKeyboard::AlwaysValid;
    int m_MaxLength = 15;
    QString m_Value;
};
