#pragma once
// The versions collected at the end of the device set's start-up.

#include "AoipCard.h"

// Collects the versions at the end of the device set's start-up, prints them
// and tells the listener which AoIP card is fitted.
void VersionsGetOther();
// The preset reader keeps the card type; it registers here, so the device set
// need not know it.
void VersionsSetCardTypeListener(void (*pListener)(AoipCardType_e Type));
