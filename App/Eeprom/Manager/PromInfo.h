#pragma once
// The identity message "PromInfo" and the unit-name command "Set Prom", apart
// from the sockets so that tests and fuzzing reach them directly.

#include "Prom.h"

// The "PromInfo" text of the image (or of an unreadable part), newly
// allocated (free() it); null when a field cannot be put into JSON.
char* PromInfoBuildText(cProm* pPromDev);

// The longest prefix of at most MaxBytes bytes that ends on a character
// boundary of the UTF-8 text.
size_t Utf8PrefixLength(const char* pText, size_t MaxBytes);

// Applies one message of the command endpoint. A "Set Prom" with a new
// "Unit Name" renames the unit and writes the changed pages. True when the
// part was written (successfully or not).
bool PromHandleCommand(cProm* pPromDev, const char* pTopic, const char* pText);
