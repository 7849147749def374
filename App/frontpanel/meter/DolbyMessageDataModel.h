#pragma once
// The Dolby metadata as a list: one row per entry, description over value.

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

class cDolbyMessageDataModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit cDolbyMessageDataModel(QObject* pParent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    // Replaces every row.
    void setData(const QHash<QString, QString>& MetaData);

private:
    // Rows in a stable order (by description), so a refresh of the same
    // metadata never reshuffles the list under the operator's eyes.
    QVector<QPair<QString, QString>> Rows;
};
