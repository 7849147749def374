/*
 * Gives a list view a read-only dark look with its scroll bars hidden, and moves it by percentage
 * from code instead.
 */
#include "DolbyListStyle.h"

#include <QAbstractItemView>
#include <QListView>
#include <QScrollBar>
#include <QString>

namespace DolbyList {

const QString& StyleSheet() {
    // Built on the first call and shared by all later ones.
    static const QString Sheet = QStringLiteral(
        "QListView { background-color: black; color: white; font-size: 14px; }"
        "QListView::item { qproperty-alignment: AlignCenter; }"
        "QScrollBar:vertical { background: #202020; width: 10px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #808080, stop:1 #c0c0c0); min-width: 40px; min-height: 30px; border-radius: 4px;"
        " border-top: 4px solid grey; border-bottom: 4px solid grey; }"
        "QScrollBar::add-page:vertical { background: #008000; }"
        "QScrollBar::sub-page:vertical { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #00ff00, stop:1 #00f100); }"
        "QScrollBar:disabled { background: #404040; }"
        "QScrollBar::handle:disabled { background: #606060; }");
    return Sheet;
}

void SetUp(QListView* pList) {
    pList->setWordWrap(true);
    pList->setResizeMode(QListView::Adjust);
    pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hiding the bar does not remove it: it keeps its range, which Scroll uses.
    pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setStyleSheet(StyleSheet());
}

void Scroll(QListView* pList, int Value) {
    QScrollBar* pOwn = pList->verticalScrollBar();
    // Value is a percentage. With a maximum of 49, 50 gives 50 * 50 / 100 = 25, and 100 gives 50,
    // which setValue clamps to 49.
    pOwn->setValue((pOwn->maximum() + 1) * Value / 100);
}

}  // namespace DolbyList
