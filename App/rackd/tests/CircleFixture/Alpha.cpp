/*
 * Starts an include loop: Beta.h leads through Gamma.h to Alpha.h.
 */
#include "Alpha.h"

#include "Beta.h"

void Alpha() { Beta(); }
