#pragma once
// Dataset routines of the Data Manager.
#include <QString>

class TDataSet;

// Every record of the dataset in its current order as comma-separated text: each field's
// text (double quotes doubled, line breaks kept as they are) enclosed in double quotes,
// no header line, each record ended by CR LF. Opens a closed dataset and leaves it on its
// first record; the dataset's controls are suspended meanwhile.
QString DataSetToCSV(TDataSet& DataSet);
