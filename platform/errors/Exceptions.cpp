/*
 * Gives the class name and message of any std::exception, preferring our Exception overrides over
 * typeid and what().
 */
#include "errors/Exceptions.h"

#include <typeinfo>

const char* exceptionClassName(const std::exception& e) noexcept
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->className();
    return typeid(e).name();
}

QString exceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
