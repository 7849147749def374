/*
 * Turns a table of metadata into two-line list rows. setData copies the hash into a sorted vector,
 * and rowCount and data read only that vector, so later changes to the hash do not reach the list.
 */
#include "DolbyMessageDataModel.h"

#include <QBrush>
#include <algorithm>

#include "SysColor.h"

cDolbyMessageDataModel::cDolbyMessageDataModel(QObject* pParent) : QAbstractListModel(pParent) {}

int cDolbyMessageDataModel::rowCount(const QModelIndex& Parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return Parent.isValid() ? 0 : int(Rows.size());
}

QVariant cDolbyMessageDataModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() < 0 || Index.row() >= Rows.size()) return QVariant();
    const auto& Row = Rows[Index.row()];
    switch (Role) {
        case Qt::DisplayRole:
            return Row.first + QLatin1Char('\n') + Row.second;
        case Qt::TextAlignmentRole:
            return int(Qt::AlignHCenter);
        case Qt::BackgroundRole:
            return QBrush(cSysColor::GetColor(Index.row() % 2 == 1 ? "GreenDark" : "DarkOliveGreen"));
        default:
            return QVariant();
    }
}

void cDolbyMessageDataModel::setData(const QHash<QString, QString>& MetaData) {
    // Views drop their indexes before Rows changes and ask again only once it is sorted.
    beginResetModel();
    Rows.clear();
    for (auto It = MetaData.cbegin(); It != MetaData.cend(); ++It)
        Rows.append(qMakePair(It.key(), It.value()));
    std::sort(Rows.begin(), Rows.end());
    endResetModel();
}
