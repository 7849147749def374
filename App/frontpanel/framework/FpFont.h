#pragma once
// The font rule of the panels' widgets: the widget's font at a pixel size,
// anti-aliased, fixed pitch.

#include <QFont>

namespace FpFont {
QFont Derive(const QFont& Base, int iPixelSize, bool bItalic = false);
}
