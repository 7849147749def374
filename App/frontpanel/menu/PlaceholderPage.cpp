/*
 * Builds a page from a centred title and one button whose click is passed straight on as the base
 * class's exit signal, with no slot between.
 */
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
    // The label spans the full screen width, so centring works on each variant.
    pTitle->setGeometry(0, V.iScreenHeight / 3, V.iScreenWidth, 40);
    cButtonMain* pMain = new cButtonMain(this);
    connect(pMain, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu);
}
