/*
 * Prepares the process before Qt starts and forwards to the screen capture when that is compiled
 * in.
 */
#include "FpStartup.h"

#include <QByteArray>

#include "FpZmq.h"
#ifdef UNIT_FP_SCREEN_CAPTURE
#include "ScreenCapture.h"
#endif

namespace FpStartup {

void BeforeApplication(FpBuild_e Build) {
    FpVariant::Select(Build);
    // Qt reads these variables while the QApplication is constructed, so setting them later would
    // not change the scaling.
    qputenv("QT_FONT_DPI", QByteArray("72"));
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArray("0"));
    qputenv("QT_SCALE_FACTOR", QByteArray("1"));
    FpZmq::Init();
}

void AttachCapture(QWidget* pWindow) {
#ifdef UNIT_FP_SCREEN_CAPTURE
    FpCapture::Install(pWindow);
#else
    (void)pWindow;
#endif
}

void BeforeExit(QWidget* pWindow) {
#ifdef UNIT_FP_SCREEN_CAPTURE
    FpCapture::AtExit(pWindow);
#else
    (void)pWindow;
#endif
}

}  // namespace FpStartup
