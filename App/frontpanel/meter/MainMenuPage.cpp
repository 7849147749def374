/*
 * Builds a grid of styled page buttons and turns a click on one into sigSwitchScreen with that
 * button's page index. AddButton routes clicks through one shared QSignalMapper, and they leave
 * the page only once ConnectSignals has joined the mapper to the signal.
 */
#include "MainMenuPage.h"

#include <QGridLayout>
#include <QSignalMapper>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "LabelMenu.h"

cMainMenuPage::cMainMenuPage(QWidget* pParent) : cPageBase(pParent) {
    pTitle = new cLabelMenu(this);
    pTitle->setText(QStringLiteral("Main Menu"));
    QWidget* pArea = new QWidget(this);
    pArea->setGeometry(10, 50, width() - 20, height() - 60);
    pGrid = new QGridLayout(pArea);
    pGrid->setAlignment(Qt::AlignTop);
    pMapper = new QSignalMapper(this);
}

void cMainMenuPage::AddButton(const QString& Text, uint8_t PageIndex, const char* pImageName) {
    cButtonStyled* pButton = new cButtonStyled(this);
    pButton->setText(Text);
    pButton->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    pButton->AdjustFontSize(20);
    pButton->SetBackgroundImage(pImageName);
    pButton->setMinimumHeight(40);
    pGrid->addWidget(pButton, Row, Column);
    // The grid fills left to right: after column 0 comes column 1 of the same row, and after that
    // Column reaches 2 and wraps to 0 on the next row.
    if (++Column > 1) {
        Column = 0;
        ++Row;
    }
    connect(pButton, &QPushButton::clicked, pMapper, qOverload<>(&QSignalMapper::map));
    pMapper->setMapping(pButton, int(PageIndex));
}

bool cMainMenuPage::ConnectSignals() {
    return bool(connect(pMapper, &QSignalMapper::mappedInt, this, &cMainMenuPage::sigSwitchScreen));
}
