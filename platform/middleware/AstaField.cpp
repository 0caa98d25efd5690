/*
 * Reads this field's value from its data set's current row, by the field's index, on every call
 * (nothing is kept), and converts it with the shared asta variant conversions.
 */
#include "middleware/AstaField.h"

#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaParam.h"

QVariant TAstaField::Value() const
{
    return m_dataSet->currentValue(m_index);
}
QString TAstaField::AsString() const
{
    return asta::variantToString(Value());
}
qint64 TAstaField::AsInteger() const
{
    return asta::variantToInteger(Value());
}
double TAstaField::AsFloat() const
{
    return asta::variantToFloat(Value());
}
bool TAstaField::AsBoolean() const
{
    return asta::variantToBoolean(Value());
}
QDateTime TAstaField::AsDateTime() const
{
    return asta::variantToDateTime(Value());
}
