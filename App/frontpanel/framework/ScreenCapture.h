#pragma once
// Host build only: pictures of what a touch screen shows.
//
// The picture shows the panel's colours: where the display exchanges red and
// blue (the meter build), the rendered image is exchanged back.
//
// A running program writes <dir>/<program>-<n>.png on SIGUSR1 and
// <dir>/<program>.png when its event loop ends; <dir> is the platform's
// picture folder (no exit picture without it; requests then go to the working
// folder).
// SIGTERM and SIGINT end the event loop cleanly so the exit picture is made.
//
// Without signals: a file <request folder>/screenshot-request is
// taken within RequestPollMs and answered with a picture at the path the file
// holds, or, when it is empty, at the next <dir>/<program>-<n>.png. The
// picture appears complete under its name (written aside, then renamed).
//
// Tests of a running program: a file <request folder>/tap-request holding "x y"
// (window pixels) is taken the same way and answered with a tap there, a
// press and release delivered to the widget under the point. A file
// <request folder>/text-request holding a path is answered with the texts the
// window shows there, one visible widget a line: class, x,y,w,h in window
// pixels, text (line breaks as \n); a list or table gives one line a row,
// a slider or scroll bar its value.

#include <QImage>
#include <QPoint>
#include <QString>

class QWidget;

namespace FpCapture {
const char* const pRequestFile = "screenshot-request";
const char* const pTapFile = "tap-request";
const char* const pTextFile = "text-request";
const int RequestPollMs = 200;

QImage PanelImage(QWidget* pWidget);
// False when the picture could not be written.
bool Grab(QWidget* pWidget, const QString& Path);
void Install(QWidget* pWindow);
void AtExit(QWidget* pWindow);
// The texts of the visible widgets, as a text request writes them.
QString ShownTexts(QWidget* pWindow);
// A tap at Point of the window: false when no widget is there.
bool Tap(QWidget* pWindow, const QPoint& Point);
}  // namespace FpCapture
