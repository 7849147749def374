/*
 * Starts the front panel around MainWindow, with PANELMENU_B selecting the build constant.
 */
#include "FpStartup.h"
#include "MainWindow.h"

int main(int argc, char** argv) {
#ifdef PANELMENU_B
    return FpMain<MainWindow>(argc, argv, eFpBuildMenuB);
#else
    return FpMain<MainWindow>(argc, argv, eFpBuildMenu);
#endif
}
