#pragma once
#include "Chip.h"
