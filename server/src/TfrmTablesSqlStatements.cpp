#include "TfrmTablesSqlStatements.h"

#include <sqlite3.h>

namespace {

// True when the piece holds something besides blanks, "--" line comments and "/* */"
// block comments (quoted text never reaches here unterminated: the engine said the piece
// is complete, or it is the file's end).
bool hasStatement(const QString& piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c.isSpace() || c == u';')
            continue;
        if (c == u'-' && piece.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = piece.indexOf(u'\n', i);
            if (end < 0)
                return false;
            i = end;
            continue;
        }
        if (c == u'/' && piece.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = piece.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
            continue;
        }
        return true;
    }
    return false;
}

} // namespace

QStringList SqlFileStatements(const QString& text)
{
    QStringList statements;
    qsizetype start = 0;
    for (qsizetype semicolon = text.indexOf(u';'); semicolon >= 0;
         semicolon = text.indexOf(u';', semicolon + 1)) {
        const QString piece = text.mid(start, semicolon + 1 - start);
        if (!sqlite3_complete(piece.toUtf8().constData()))
            continue;
        if (hasStatement(piece))
            statements << piece.trimmed();
        start = semicolon + 1;
    }
    const QString rest = text.mid(start);
    if (hasStatement(rest))
        statements << rest.trimmed();
    return statements;
}
