/*
 * Implements raiseEngineError, which turns an engine code and message into a thrown
 * EDBISAMEngineError.
 */
#include "db/EngineErrors.h"
#include "errors/Exceptions.h"

namespace db {

void raiseEngineError(int code, const QString& message)
{
    throw EDBISAMEngineError(code, message);
}

} // namespace db
