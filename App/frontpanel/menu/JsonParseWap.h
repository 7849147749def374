#pragma once
// The available presets of the web server's "AvailablePresets", handed to
// the preset page as a tree.

#include <QObject>

#include "PresetCollection.h"

class cJsonParseWap : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseWap(QObject* pParent = nullptr);
    void ParseNew(const char* pText);
    const NamedList_t& Tree() const { return m_Collection.Tree(); }

signals:
    void sigNewPresetCollection(const NamedList_s* pNewList);

private:
    cPresetCollection m_Collection;
};
