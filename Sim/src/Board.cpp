#include "Sim/SimBoard.h"
