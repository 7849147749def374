/*
 * Starts the panel with MainWindow, passing the build kind chosen at compile time.
 */
#include "FpStartup.h"
#include "MainWindow.h"

int main(int argc, char** argv) {
#ifdef PANELMETER_B
    return FpMain<MainWindow>(argc, argv, eFpBuildMeterB);
#else
    return FpMain<MainWindow>(argc, argv, eFpBuildMeter);
#endif
}
