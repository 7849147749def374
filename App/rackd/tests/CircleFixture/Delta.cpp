/*
 * Delta calls Alpha from outside the loop, which never includes Delta.h.
 */
#include "Delta.h"

#include "Alpha.h"

void Delta() { Alpha(); }
