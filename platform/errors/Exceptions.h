#pragma once
// The exception classes of the suite. Failures are exceptions; the kinds that the
// programs expect in ordinary use (data entry, database, socket, printer, parsing,
// file creation and opening, memory, conversion) are listed by the expected-exception
// filter. All derive from Exception, itself a std::exception.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The class name as shown in reports ("EConvertError").
    virtual const char* className() const noexcept { return "Exception"; }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define KESTROVA_EXCEPTION(Name, Base)                                                                       \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* className() const noexcept override { return #Name; }                                    \
    };

// Datasets and fields.
KESTROVA_EXCEPTION(EDatabaseError, Exception)
// Edit-mask validation.
KESTROVA_EXCEPTION(EDBEditError, Exception)
// Sockets.
KESTROVA_EXCEPTION(ESocketError, Exception)
// Printing.
KESTROVA_EXCEPTION(EPrinter, Exception)
// Form and stream parsing.
KESTROVA_EXCEPTION(EParserError, Exception)
// Streams and files.
KESTROVA_EXCEPTION(EStreamError, Exception)
KESTROVA_EXCEPTION(EFCreateError, EStreamError)
KESTROVA_EXCEPTION(EFOpenError, EStreamError)
KESTROVA_EXCEPTION(EReadError, EStreamError)
KESTROVA_EXCEPTION(EWriteError, EStreamError)
// Memory.
KESTROVA_EXCEPTION(EOutOfMemory, Exception)
// Number, date and format conversions.
KESTROVA_EXCEPTION(EConvertError, Exception)
// Not expected in ordinary use: these go to the crash reporter.
KESTROVA_EXCEPTION(EInOutError, Exception)
KESTROVA_EXCEPTION(EAccessViolation, Exception)
KESTROVA_EXCEPTION(EInvalidOperation, Exception)
KESTROVA_EXCEPTION(EAbort, Exception)

// The database engine's error: carries the engine's error code.
class EDBISAMEngineError : public EDatabaseError {
public:
    EDBISAMEngineError(int errorCode, QString message)
        : EDatabaseError(std::move(message))
        , m_errorCode(errorCode)
    {
    }
    int errorCode() const noexcept { return m_errorCode; }
    const char* className() const noexcept override { return "EDBISAMEngineError"; }

private:
    int m_errorCode;
};

// Gives the class name of any exception: ours report their own, others their type.
const char* exceptionClassName(const std::exception& e) noexcept;
// Gives the message of any exception: ours their own text (whole, whatever it holds),
// others what() read as UTF-8.
QString exceptionMessage(const std::exception& e);
