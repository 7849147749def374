#include "ExitHandlers.h"

#include <cstdlib>
#include <set>

void RegisterExitHandler(tExitHandler Handler) {
    // A class created again after an explicit delete must not register twice.
    static std::set<tExitHandler>* pRegistered = new std::set<tExitHandler>;
    if (pRegistered->insert(Handler).second) std::atexit(Handler);
}
