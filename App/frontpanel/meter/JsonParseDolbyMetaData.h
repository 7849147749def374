#pragma once
// Dolby metadata ("DolbyMeta") and the decoder's CRC error count ("DolbyCrc").

#include <QHash>
#include <QString>

#include "ZmqQtListenerBase.h"

class cJsonParseDolbyMetaData : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseDolbyMetaData(QObject* pParent = nullptr);
    void Parse(const char* pText);
    void ParseDolbyCrcError(const char* pText);

signals:
    void sigNewDolbyMetaData(QHash<QString, QString>* pMetaData);
    void sigDolbyCrcErrInfo(int Count);

private:
    QHash<QString, QString> MetaData;
};
