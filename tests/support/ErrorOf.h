#pragma once
// The message of the database error a call raises: the server's error reply to a select or
// a statement of a client (empty when the call succeeded).
#include "errors/Exceptions.h"

#include <QString>
#include <functional>

namespace testsupport {

inline QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace testsupport
