#pragma once
// The alias list of the server information row: the non-empty values of the section
// "Alias" of the file "AstaAlias.ini" in the program folder, in the section's order, each
// line ended by CR LF. Empty when the file or the section is missing or holds no value.
#include <QString>

QString ReadAstaAliases(const QString& iniFileName);
