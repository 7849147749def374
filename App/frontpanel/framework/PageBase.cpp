/*
 * Gives a page the variant's screen size and a black background, plus a cancel slot that does
 * nothing unless overridden.
 */
#include "PageBase.h"

#include <QPalette>

#include "FpVariant.h"

cPageBase::cPageBase(QWidget* pParent) : QWidget(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    setGeometry(0, 0, V.iScreenWidth, V.iScreenHeight);
    QPalette Pal = palette();
    Pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black, Qt::SolidPattern));
    setPalette(Pal);
    setAutoFillBackground(true);
}

void cPageBase::sltForceCancelExit() {}
