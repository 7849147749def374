#pragma once
// Turns a page-switch text {"PageId": n} into sigSwitchPageModule.

#include <QObject>

class cJsonParsePageInfo : public QObject {
    Q_OBJECT
public:
    explicit cJsonParsePageInfo(QObject* pParent = nullptr);
    void ParsePageInfo(const char* pJsonText);

signals:
    void sigSwitchPageModule(int iPageId);
};
