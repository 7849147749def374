/*
 * Declares Gamma and leads from Beta.h back to Alpha.h.
 */
#pragma once
#include "Alpha.h"
void Gamma();
