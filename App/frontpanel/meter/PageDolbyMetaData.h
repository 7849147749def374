/*
 * Holds a model, a list view and a scroll bar for metadata that arrives through a slot as a
 * pointer to a hash of string pairs; the accessors hand out the page's own objects, so callers act
 * on the live model and widgets.
 */
#pragma once
// The "Dolby MetaData" page: the decoder's metadata as a list.

#include <QHash>
#include <QString>

#include "PageBase.h"

class QListView;
class QScrollBar;
class cDolbyMessageDataModel;

class cPageDolbyMetaData : public cPageBase {
    Q_OBJECT
public:
    explicit cPageDolbyMetaData(QWidget* pParent = nullptr);

    cDolbyMessageDataModel* Model() const { return pModel; }
    QListView* List() const { return pList; }
    QScrollBar* ListScrollBar() const { return pScrollBar; }

public slots:
    void sltSetDolbyMetaData(QHash<QString, QString>* pMetaData);
    void scrollList(int Value);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void ShowScrollBarWhenNeeded();

    cDolbyMessageDataModel* pModel;
    QListView* pList;
    QScrollBar* pScrollBar;
};
