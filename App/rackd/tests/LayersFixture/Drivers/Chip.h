#pragma once
#include "State.h"
