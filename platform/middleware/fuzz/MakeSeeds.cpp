// Writes seed inputs for the frame fuzzer into the folder given as argument: one stream of
// whole frames and one raw payload for every message kind.
#include "middleware/AstaFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    TAstaParamList params;
    params.Add("A", asta::ftString, QString("x"));
    params.Add("B", asta::ftInteger, 5);
    params.Add("C", asta::ftDateTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    params.Add("D", asta::ftBlob, QByteArray("\x01\x02", 2));
    params.Add("E", asta::ftFloat, 2.5);
    params.Add("F", asta::ftBoolean, true);
    params.Add("G", asta::ftDate, QDate(2026, 1, 2));
    params.Add("H", asta::ftTime, QTime(1, 2, 3));
    params.Add("I", asta::ftString, QVariant());
    for (quint8 kind = 1; kind <= astaLastMessageKind; ++kind) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind(kind);
        m.RequestId = kind;
        m.SQL = "SELECT * FROM Employees";
        m.Text = "text";
        m.Params = params;
        m.Result.Fields = { { "EmployeeID", "ftString", 15 }, { "Type", "ftWord", 0 } };
        m.Result.Rows = { { QString("ann"), 3 }, { QVariant(), 7 } };
        m.Blob = "blob";
        const QByteArray frame = asta::encodeFrame(m);
        QFile f(QStringLiteral("%1/frame-%2").arg(dir).arg(kind));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1, '\0') + frame + frame);
        QFile p(QStringLiteral("%1/payload-%2").arg(dir).arg(kind));
        p.open(QIODevice::WriteOnly);
        p.write(QByteArray(1, '\1') + QByteArray(1, char(kind)) + m.encodePayload());
    }
    return 0;
}
