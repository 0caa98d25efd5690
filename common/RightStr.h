#pragma once
#include <QString>

// The last n characters of s: all of s when n is at least its length, the empty text when n <= 0.
QString RightStr(const QString& s, int n);
