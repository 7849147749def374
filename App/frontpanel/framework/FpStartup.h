#pragma once
// The one start-up of both touch-screen programs. A program's main() is
//   int main(int argc, char** argv) { return FpMain<MainWindow>(argc, argv, eFpBuildMenu); }

#include <QApplication>
#include <QMetaObject>
#include <cstdio>

#include "ButtonStyle.h"
#include "FpVariant.h"
#include "LabelStyle.h"
#include "SysColor.h"

namespace FpStartup {
// Before the QApplication: the build's constants, text laid out at 72 dpi
// as on the unit's displays, one device pixel per screen pixel, and CZMQ kept
// away from the signals.
void BeforeApplication(FpBuild_e Build);
// Host build: screen pictures on request (SIGUSR1) and at exit; a no-op on
// the board.
void AttachCapture(QWidget* pWindow);
void BeforeExit(QWidget* pWindow);
}  // namespace FpStartup

template <class tMainWindow>
int FpMain(int argc, char** argv, FpBuild_e Build) {
    // Diagnostics are read line by line, and none is lost on an abort.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FpStartup::BeforeApplication(Build);
    QApplication* pApp = new QApplication(argc, argv);
    std::printf("Brennix: Front panel application starting.\n");
    std::printf("Brennix: Initializing static classes.\n");
    cSysColor::Init();
    cButtonStyle::Init();
    cLabelStyle::Init();
    tMainWindow* pWindow = new tMainWindow(nullptr);
    std::printf("Brennix: Initializing main Qt window.\n");
    pWindow->Init();
    std::printf("Brennix: Connecting slots by name (if any).\n");
    QMetaObject::connectSlotsByName(pWindow);
    std::printf("Brennix: Showing window.\n");
    pWindow->show();
    FpStartup::AttachCapture(pWindow);
    std::printf("Brennix: Starting event loop.\n");
    std::fflush(stdout);
    int ExitCode = pApp->exec();
    std::printf("Brennix: Event loop exited.\n");
    FpStartup::BeforeExit(pWindow);
    delete pWindow;
    delete pApp;
    return ExitCode;
}
