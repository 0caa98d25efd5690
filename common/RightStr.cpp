/*
 * Bounds n on both sides before taking the last characters.
 */
#include "RightStr.h"

QString RightStr(const QString& s, int n)
{
    if (n <= 0)
        return QString();
    return n >= s.size() ? s : s.right(n);
}
