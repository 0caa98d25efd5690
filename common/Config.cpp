#include "Config.h"

// Only the unit's plain globals live here, so code that translates a text or reads a
// setting links without TConfig's file methods.
const QString ProgramVersion = QStringLiteral("1.000");

QString Translate(const QString& text)
{
    return text;
}
