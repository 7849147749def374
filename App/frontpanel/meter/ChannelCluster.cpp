/*
 * Paints a cluster's name, either vertically through Label in the inherited geometry or as one
 * horizontal line placed from XStart and y.
 */
#include "ChannelCluster.h"

#include <QFont>
#include <QPainter>

#include "SysColor.h"

ChannelCluster::ChannelCluster() : TextColor(cSysColor::GetColor("Orange")) {}

void ChannelCluster::Clear() {
    // An empty Name marks the end of the list, so a cleared record ends it too.
    Name.clear();
    ClusterId = 0;
    FirstSlot = LastSlot = 0;
    XStart = XEnd = 0;
    Top = Bottom = 0;
    Solo = Audible = false;
}

void ChannelCluster::DrawClusterName(QPainter* pPainter) {
    pPainter->setPen(TextColor);
    pPainter->setFont(QFont("Helvetica"));
    Label.Str = Name;
    Label.TextColor = TextColor;
    Label.DrawVertical(pPainter, x, y, width, height);
}

void ChannelCluster::DrawClusterNameHorizontal(QPainter* pPainter, int LabelWidth) {
    pPainter->setPen(TextColor);
    pPainter->setFont(QFont("Helvetica"));
    pPainter->drawText(QRect(QPoint(XStart - 4, y - 60), QPoint(LabelWidth + 2, 30)), Qt::AlignCenter, Name);
}
