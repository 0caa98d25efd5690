#pragma once
// The statements of an SQL file, in order: the text is cut after each semicolon that ends
// a complete statement (semicolons inside string literals, quoted names, comments and
// trigger bodies do not end one). Pieces holding only blanks and comments are left out; a
// last statement without its semicolon counts.
#include <QStringList>

QStringList SqlFileStatements(const QString& text);
