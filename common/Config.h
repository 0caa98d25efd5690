#pragma once
// The settings object TConfig (one global instance, Config), Translate and ProgramVersion.
// (TConfig itself is being filled in.)
#include <QString>

// Returns the text unchanged: the one place where a translation would hook in.
QString Translate(const QString& text);

// The program's version text.
extern const QString ProgramVersion;
