/*
 * Gives row sources their defaults. Every write throws EDatabaseError, a row always counts as
 * stored as shown, and loadAll fetches until the source is exhausted.
 */
#include "data/RowSource.h"
#include "errors/Exceptions.h"

int RowSource::insertRow(const QVariantList&)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

int RowSource::updateRow(int, const QVariantList&, const QVariantList&)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

bool RowSource::storedAsShown(int, const QVariantList&)
{
    return true;
}

void RowSource::deleteRow(int, const QVariantList&)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

int RowSource::loadAll()
{
    // Also stops when a fetch adds nothing, so a source that never reports allLoaded cannot loop
    // forever.
    while (!allLoaded() && fetchMore(4096) > 0) { }
    return loadedCount();
}
