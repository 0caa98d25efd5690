#include "Config.h"

const QString ProgramVersion = QStringLiteral("1.000");

QString Translate(const QString& text)
{
    return text;
}
