#pragma once
// One cluster: its label and the record the meter widget keeps about it.

#include <QString>

#include "Text.h"
#include "meterDraw.h"

class QPainter;

class ChannelCluster : public meterDraw {
public:
    ChannelCluster();

    Text Label;
    QColor TextColor;

    QString Name;  // empty: end of the list
    int ClusterId = 0;
    int FirstSlot = 0;
    int LastSlot = 0;
    int XStart = 0;
    int XEnd = 0;
    int Top = 0;
    int Bottom = 0;
    bool Solo = false;
    bool Audible = false;

    void Clear();
    // Name written top to bottom in the label geometry.
    void DrawClusterName(QPainter* pPainter);
    // Name on one line, centred over the cluster (label width = LabelWidth).
    void DrawClusterNameHorizontal(QPainter* pPainter, int LabelWidth);
};
