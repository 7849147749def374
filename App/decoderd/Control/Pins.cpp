/*
 * Drives the decoder module's control lines and reads its error inputs through one shared object.
 * Construction leaves the module in reset; EnableDecoder then sets the operate mode and releases
 * it, and HoldInReset stops it again.
 */
#include "Pins.h"

#include <Platform/Platform.h>

#include <cstdlib>

cPins* cPins::pInstance = nullptr;

cPins* cPins::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cPins();
        std::atexit(DeleteInstance);
    }
    return pInstance;
}

void cPins::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cPins::cPins()
    : pEnable(new cGpioProc(GM_1, PG_PIN_0, "DolbyEnable", GPIO_TYPE_OUTPUT)),
      pOperate(new cGpioProc(GM_1, PG_PIN_2, "DolbyOperate", GPIO_TYPE_OUTPUT)),
      pNoErr0(new cGpioProc(GM_1, PG_PIN_3, "DolbyNoErr0", GPIO_TYPE_INPUT)),
      pNoErr1(new cGpioProc(GM_1, PG_PIN_4, "DolbyNoErr1", GPIO_TYPE_INPUT)),
      pRun(new cGpioProc(GM_1, PG_PIN_5, "DolbyRun1", GPIO_TYPE_OUTPUT)),
      pAsf(new cGpioGroup()),
      pOcs(new cGpioGroup()) {
    pRun->SetPin(PIN_HIGH);
    // Done before the strap groups are driven, so the module is in reset while their levels are
    // set.
    HoldInReset();
    pAsf->InsertPin(0, new cGpioProc(GM_1, PG_PIN_29, "CAT_ASF0", GPIO_TYPE_OUTPUT));
    pAsf->InsertPin(1, new cGpioProc(GM_1, PG_PIN_30, "CAT_ASF1", GPIO_TYPE_OUTPUT));
    pAsf->InsertPin(2, new cGpioProc(GM_1, PG_PIN_31, "CAT_ASF2", GPIO_TYPE_OUTPUT));
    pAsf->SetValue(2);
    pOcs->InsertPin(0, new cGpioProc(GM_2, PG_PIN_2, "CAT_OCS0", GPIO_TYPE_OUTPUT));
    pOcs->InsertPin(1, new cGpioProc(GM_2, PG_PIN_3, "CAT_OCS1", GPIO_TYPE_OUTPUT));
    pOcs->InsertPin(2, new cGpioProc(GM_2, PG_PIN_4, "CAT_OCS2", GPIO_TYPE_OUTPUT));
    pOcs->SetValue(6);
}

cPins::~cPins() {
    // Must come before the pin objects are deleted; it puts the module into reset on shutdown.
    pEnable->SetPin(PIN_LOW);
    delete pAsf;
    delete pOcs;
    delete pEnable;
    delete pOperate;
    delete pNoErr0;
    delete pNoErr1;
    delete pRun;
}

void cPins::HoldInReset() { pEnable->SetPin(PIN_LOW); }

void cPins::EnableDecoder(int OperateMode) {
    pEnable->SetPin(PIN_LOW);
    // The mode is set while enable is low and gets 50 microseconds to settle before the release.
    // Any mode other than 1 drives the line low.
    pOperate->SetPin(OperateMode == 1 ? PIN_HIGH : PIN_LOW);
    Platform::Usleep(kReleaseWaitUs);
    pEnable->SetPin(PIN_HIGH);
    Platform::Usleep(kStartWaitMs * 1000);
}

// Both inputs must be high for a healthy module; one low line is enough to report an error.
bool cPins::ModuleIsInError() { return !(pNoErr0->GetPin() == PIN_HIGH && pNoErr1->GetPin() == PIN_HIGH); }
