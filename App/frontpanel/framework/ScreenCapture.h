#pragma once
// Host build only: pictures of what a touch screen shows.
//
// The picture shows the panel's colours: where the display exchanges red and
// blue (the meter build), the rendered image is exchanged back.
//
// A running program writes <dir>/<program>-<n>.png on SIGUSR1 and
// <dir>/<program>.png when its event loop ends; <dir> is UNIT_SCREENSHOT_DIR
// (no exit picture without it; requests then go to the working folder).
// SIGTERM and SIGINT end the event loop cleanly so the exit picture is made.

#include <QImage>
#include <QString>

class QWidget;

namespace FpCapture {
QImage PanelImage(QWidget* pWidget);
// False when the picture could not be written.
bool Grab(QWidget* pWidget, const QString& Path);
void Install(QWidget* pWindow);
void AtExit(QWidget* pWindow);
}  // namespace FpCapture
