#pragma once
// Tag bytes of typed values on the wire.
#include <QtGlobal>

namespace asta::wire {
enum : quint8 {
    tagNull = 0,
    tagBool = 1,
    tagInt = 2,
    tagFloat = 3,
    tagString = 4,
    tagBytes = 5,
    tagDate = 6,
    tagTime = 7,
    tagDateTime = 8,
};
} // namespace asta::wire
