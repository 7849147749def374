/*
 * Defines Beta as an empty function, where Alpha's call ends.
 */
#include "Beta.h"

void Beta() {}
