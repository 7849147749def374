/*
 * Declares Beta and brings in Alpha's declaration by way of Gamma.h.
 */
#pragma once
#include "Gamma.h"
void Beta();
