// The session's cache of finished statements, kept by their SQL text (internal).
#include "db/SessionPrivate.h"
#include <sqlite3.h>

namespace db {

sqlite3_stmt* SessionPrivate::takeCached(const QString& sql, QStringList* schemas, QList<FieldDef>* fields,
    std::shared_ptr<const StatementMemo>* memo)
{
    // Searched from the back, so the most recently kept statement of a text is taken first.
    for (auto it = statementCache.rbegin(); it != statementCache.rend(); ++it) {
        if (it->sql != sql)
            continue;
        // The entry leaves the cache whether or not it is still usable, so a handle is never given
        // out twice.
        CachedStatement entry = std::move(*it);
        // std::next(it).base() is the forward iterator of the element it points to.
        statementCache.erase(std::next(it).base());
        // A closed session, or any of the entry's tables detached or replaced, makes the handle
        // unusable: it is finalised and the caller prepares the text anew.
        bool current = open;
        for (const QString& schema : entry.schemas) {
            const AttachedTable* at = find(schema);
            current = current && at && !isReplaced(*at);
        }
        if (!current) {
            sqlite3_finalize(entry.stmt);
            return nullptr;
        }
        if (schemas)
            *schemas = std::move(entry.schemas);
        if (fields)
            *fields = std::move(entry.fields);
        if (memo)
            *memo = std::move(entry.memo);
        return entry.stmt;
    }
    return nullptr;
}

void SessionPrivate::keep(QString sql, sqlite3_stmt* stmt, QStringList schemas, QList<FieldDef> fields,
    std::shared_ptr<const StatementMemo> memo) noexcept
{
    // Reset and cleared so the next taker gets it unstepped with all parameters NULL.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    try {
        statementCache.push_back(
            { std::move(sql), stmt, std::move(schemas), std::move(fields), std::move(memo) });
    } catch (...) {
        sqlite3_finalize(stmt);
        return;
    }
    // The oldest entries, at the front, are finalised first once the cache is over its size.
    while (int(statementCache.size()) > statementCacheSize) {
        sqlite3_finalize(statementCache.front().stmt);
        statementCache.pop_front();
    }
}

void SessionPrivate::clearStatementCache() noexcept
{
    for (CachedStatement& entry : statementCache)
        sqlite3_finalize(entry.stmt);
    statementCache.clear();
}

} // namespace db
