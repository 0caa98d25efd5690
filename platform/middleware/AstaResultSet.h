#pragma once
// The neutral form of a result: field definitions and rows of values. The server's
// handlers fill it from their datasets; the middleware sends it; the client dataset reads it.
#include <QList>
#include <QString>
#include <QVariant>

struct TAstaFieldDef {
    QString Name;
    QString TypeName; // the field-type name, "ftString", "ftInteger", "ftDateTime", ...
    int Size = 0; // declared length of text fields, 0 for most other types

    bool operator==(const TAstaFieldDef&) const = default;
};

struct TAstaResultSet {
    QList<TAstaFieldDef> Fields;
    QList<QList<QVariant>> Rows; // each row holds one value per field; null for NULL
    // The whole result already in its wire form (TAstaResultWriter builds it row by row,
    // as a server reads them); when set it is what is sent, and Fields and Rows are empty.
    QByteArray Encoded;

    void clear()
    {
        Fields.clear();
        Rows.clear();
        Encoded.clear();
    }
    bool operator==(const TAstaResultSet&) const = default;
};
