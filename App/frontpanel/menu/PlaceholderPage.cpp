#include "PlaceholderPage.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"

cPlaceholderPage::cPlaceholderPage(const QString& PageName, QWidget* pParent)
    : cPageBase(pParent), m_Name(PageName) {
    const FpVariant_s& V = FpVariant::Get();
    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText(PageName);
    pTitle->setAlignment(Qt::AlignCenter);
    pTitle->setGeometry(0, V.iScreenHeight / 3, V.iScreenWidth, 40);
    cButtonMain* pMain = new cButtonMain(this);
    connect(pMain, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu);
}

cMainMenuPage::cMainMenuPage(QWidget* pParent) : cPageBase(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    QWidget* pArea = new QWidget(this);
    pArea->setGeometry(8, 8, V.iScreenWidth - 16, V.iScreenHeight - 16);
    m_pGrid = new QGridLayout(pArea);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pGrid->setSpacing(8);
}

void cMainMenuPage::AddButton(const QString& Text, uint8_t PageIndex) {
    cButtonStyled* pButton = new cButtonStyled(this);
    pButton->setText(Text);
    pButton->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    pButton->AdjustFontSize(20);
    pButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pGrid->addWidget(pButton, m_Buttons / 2, m_Buttons % 2);
    ++m_Buttons;
    const int Page = PageIndex;
    connect(pButton, &QPushButton::clicked, this, [this, Page]() { emit sigSwitchScreen(Page); });
}
