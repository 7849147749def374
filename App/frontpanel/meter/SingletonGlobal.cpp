/*
 * Decides once which display and board position apply and keeps the answer in a single shared
 * instance. GetInstance builds it on demand, and Reset deletes it.
 */
#include "SingletonGlobal.h"

#include <cstdlib>
#include <cstring>

cSingletonGlobal* cSingletonGlobal::pInstance = nullptr;
bool cSingletonGlobal::bInstanceFlag = false;

cSingletonGlobal* cSingletonGlobal::GetInstance(const char* pOwnAddress) {
    if (!bInstanceFlag) {
        pInstance = new cSingletonGlobal(pOwnAddress);
        bInstanceFlag = true;
    }
    return pInstance;
}

void cSingletonGlobal::Reset() {
    // The destructor clears bInstanceFlag, and that is what lets the next GetInstance build anew.
    delete pInstance;
    pInstance = nullptr;
}

cSingletonGlobal::cSingletonGlobal(const char* pOwnAddress) {
    // Must run before SetDisplayDetails, which reads IsDisplay43 and returns 3 without looking at
    // the address when it is set.
    IsDisplay43 = SetBoardDetails();
    BoardPosition = SetDisplayDetails(pOwnAddress);
}

cSingletonGlobal::~cSingletonGlobal() { bInstanceFlag = false; }

bool cSingletonGlobal::SetBoardDetails() {
    const char* pValue = getenv("DENSITRON_4_PT_3");
#ifdef PANELMETER_B
    return pValue != nullptr && strcmp(pValue, "1") == 0;
#else
    (void)pValue;  // this build always drives the 4.3-inch display
    return true;
#endif
}

int cSingletonGlobal::SetDisplayDetails(const char* pOwnAddress) {
    if (IsDisplay43) return 3;
    if (pOwnAddress == nullptr) return 0;
    if (strcmp(pOwnAddress, "169.254.2.3") == 0) return 1;
    if (strcmp(pOwnAddress, "169.254.2.4") == 0) return 2;
    return 0;
}
