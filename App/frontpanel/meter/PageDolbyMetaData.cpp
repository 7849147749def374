/*
 * Shows Dolby metadata as a list with a separate scroll bar beside it. New data go into the model,
 * the list is laid out again, and the bar appears once there is something to scroll. Moving the
 * bar calls scrollList, which moves the list through DolbyList::Scroll.
 */
#include "PageDolbyMetaData.h"

#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <cstdio>

#include "DolbyListStyle.h"
#include "DolbyMessageDataModel.h"
#include "LabelMenu.h"

cPageDolbyMetaData::cPageDolbyMetaData(QWidget* pParent) : cPageBase(pParent) {
    QWidget* pTitleRow = new QWidget(this);
    // 320 stands in when the page has no width yet.
    pTitleRow->setGeometry(0, 0, width() > 0 ? width() : 320, 50);
    QHBoxLayout* pRow = new QHBoxLayout(pTitleRow);
    cLabelMenu* pTitle = new cLabelMenu(pTitleRow);
    pTitle->setText(QStringLiteral("Dolby MetaData"));
    pRow->addWidget(pTitle);

    pModel = new cDolbyMessageDataModel(this);
    pList = new QListView(this);
    pList->setGeometry(QRect(QPoint(10, 60), QPoint(249, 229)));
    DolbyList::SetUp(pList);
    pList->setModel(pModel);
    pScrollBar = new QScrollBar(Qt::Vertical, this);
    pScrollBar->setGeometry(QRect(QPoint(265, 60), QPoint(314, 229)));
    pScrollBar->setStyleSheet(DolbyList::StyleSheet());
    pScrollBar->setRange(0, 100);
    // Set before the connect below, so this start value does not scroll the list.
    pScrollBar->setValue(2);
    pScrollBar->hide();

    // Shown until the decoder's first metadata arrive.
    QHash<QString, QString> Placeholder;
    Placeholder.insert(QStringLiteral("Bitstream Format"), QStringLiteral("DD 32-bit"));
    Placeholder.insert(QStringLiteral("Coding Mode"), QStringLiteral("3/2 (L,C, R, Ls, Rs)"));
    Placeholder.insert(QStringLiteral("Bitstream Mode"), QStringLiteral("Complete Main"));
    Placeholder.insert(QStringLiteral("Dialog Level"), QStringLiteral("- 27 dBFS"));
    Placeholder.insert(QStringLiteral("Data Rate "), QStringLiteral("384 kbps"));
    Placeholder.insert(QStringLiteral("Test Rate "), QStringLiteral("384 kbps"));
    pModel->setData(Placeholder);

    if (!connect(pScrollBar, &QScrollBar::valueChanged, this, &cPageDolbyMetaData::scrollList)) {
        printf("BRX_ERROR : One or more Dolby MetaData connections failed.\n");
    }
}

void cPageDolbyMetaData::ShowScrollBarWhenNeeded() {
    // A maximum above 0 means the rows do not all fit in the list.
    if (pList->verticalScrollBar()->maximum() > 0) {
        pScrollBar->show();
        pScrollBar->setEnabled(true);
    }
}

void cPageDolbyMetaData::sltSetDolbyMetaData(QHash<QString, QString>* pMetaData) {
    if (pMetaData == nullptr) return;
    pModel->setData(*pMetaData);
    // Lays the rows out at once, so that the maximum checked next already counts the new data.
    pList->doItemsLayout();
    ShowScrollBarWhenNeeded();
}

void cPageDolbyMetaData::scrollList(int Value) { DolbyList::Scroll(pList, Value); }

void cPageDolbyMetaData::showEvent(QShowEvent* pEvent) {
    cPageBase::showEvent(pEvent);
    // Checked again here because the list may have its final size only once the page is shown.
    ShowScrollBarWhenNeeded();
}
