/*
 * Builds a title and up to three checkable buttons at fixed places, with a button group keeping
 * one choice at a time. The group turns a click into its id and passes it on as buttonClicked. The
 * third button stays hidden and outside the group until setText gives it a text, so a two-way row
 * needs no extra setup.
 */
#include "OptionButton.h"

#include <QButtonGroup>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "ButtonStyle.h"

cOptionButton::cOptionButton(QWidget* pParent) : QFrame(pParent) {
    setStyleSheet(
        QStringLiteral("QFrame:hover { border: 1px solid yellow; }"
                       "QPushButton { color: black; background-color: #F7BA00; }"
                       "QPushButton:pressed { background-color: white; }"
                       "QPushButton:checked { background-color: green; }"
                       "QPushButton:disabled { background-color: grey; }"));
    pTitle = new QLabel(QStringLiteral("No Label"), this);
    pTitle->setStyleSheet(QStringLiteral("background-color:#00f100"));
    pTitle->setAlignment(Qt::AlignCenter);
    pTitle->setGeometry(QRect(QPoint(5, 5), QPoint(79, 39)));
    // Both corners belong to the rectangle: 90 to 189 is 100 pixels wide, while the third place,
    // 300 to 369, has only 70.
    static const QRect Places[3] = {QRect(QPoint(90, 5), QPoint(189, 39)),
                                    QRect(QPoint(195, 5), QPoint(294, 39)),
                                    QRect(QPoint(300, 5), QPoint(369, 39))};
    pGroup = new QButtonGroup(this);
    pGroup->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        pButtons[i] = new QPushButton(QString::number(i), this);
        pButtons[i]->setCheckable(true);
        pButtons[i]->setGeometry(Places[i]);
    }
    // Group ids start at 1 while the array starts at 0, so id 2 is pButtons[1].
    pGroup->addButton(pButtons[0], 1);
    pGroup->addButton(pButtons[1], 2);
    pButtons[2]->hide();
    connect(pGroup, &QButtonGroup::idClicked, this, &cOptionButton::buttonClicked);
}

void cOptionButton::setText(const QString& Title, const QString& First, const QString& Second,
                            const QString& Third) {
    pTitle->setText(Title);
    pButtons[0]->setText(First);
    pButtons[1]->setText(Second);
    if (!Third.isEmpty()) {
        pButtons[2]->setText(Third);
        // The group returns -1 for a button it does not hold, so the third joins once, however
        // often texts are set.
        if (pGroup->id(pButtons[2]) != 3) pGroup->addButton(pButtons[2], 3);
        pButtons[2]->show();
    }
}

void cOptionButton::setWidgetStyleSheets(const QString& TitleStyle, const QString& First,
                                         const QString& Second, const QString& Third) {
    pTitle->setStyleSheet(cButtonStyle::Get(TitleStyle));
    pButtons[0]->setStyleSheet(cButtonStyle::Get(First));
    pButtons[1]->setStyleSheet(cButtonStyle::Get(Second));
    if (!Third.isEmpty()) pButtons[2]->setStyleSheet(cButtonStyle::Get(Third));
}

// An id the group does not hold changes nothing; that includes 3 before a third text was set.
// buttonClicked is not emitted, since idClicked reports only clicks.
void cOptionButton::setChecked(int Id) {
    QAbstractButton* pButton = pGroup->button(Id);
    if (pButton != nullptr) pButton->setChecked(true);
}

// Gives -1 while nothing is checked.
int cOptionButton::CheckedId() const { return pGroup->checkedId(); }

QPushButton* cOptionButton::Button(int Id) const { return (Id >= 1 && Id <= 3) ? pButtons[Id - 1] : nullptr; }

void cOptionButton::AdjustFontSize(int PixelSize) {
    QFont Font = font();
    Font.setPixelSize(PixelSize);
    setFont(Font);
    pTitle->setFont(Font);
    for (auto* pButton : pButtons) pButton->setFont(Font);
}
