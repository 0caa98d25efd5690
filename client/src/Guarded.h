#pragma once
// Runs an event handler of the client so that no exception escapes into Qt's own code:
// one that escapes goes to the application's exception handling (the expected-exception
// filter shows the expected kinds, the crash reporter takes the rest) and the program goes on.
#include "crash/KestrovaApplication.h"

#include <utility>

template <class F> void RunGuarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        KestrovaApplication::handleCurrentException();
    }
}
