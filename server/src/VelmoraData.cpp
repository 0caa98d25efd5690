#include "VelmoraData.h"

#include "VelmoraStrings.h"
#include "data/TDataSet.h"

#include <QStringList>

namespace {
// The value in double quotes, a quote inside doubled; line breaks stay, inside the quotes,
// so the text imports back unchanged.
QString csvField(const TField* field)
{
    QString text = field->AsString();
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}
}

QString DataSetToCSV(TDataSet& DataSet)
{
    if (!DataSet.Active())
        DataSet.Open();
    DataSet.DisableControls();
    QString result;
    try {
        DataSet.First();
        while (!DataSet.Eof()) {
            QStringList fields;
            for (int i = 0; i < DataSet.FieldCount(); ++i)
                fields << csvField(DataSet.Fields(i));
            result += fields.join(u',') + QStringLiteral("\r\n");
            DataSet.Next();
        }
        DataSet.First();
    } catch (...) {
        DataSet.EnableControls();
        throw;
    }
    DataSet.EnableControls();
    return result;
}
