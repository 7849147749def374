#pragma once
// A fresh copy of the common list; the list itself is built once per process.

#include <memory>

#include "Tokens/TokenLists.h"

inline std::unique_ptr<cTokenList> NewCommonList() {
    static bool Built = false;
    if (!Built) {
        SetupCommonTokenList();
        Built = true;
    }
    return std::unique_ptr<cTokenList>(GetCommonListCopy());
}
