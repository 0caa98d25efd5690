#include "Security.h"

#include "SDB.h"
#include "errors/Exceptions.h"

#include <QFile>
#include <cstring>

TSecure* Secure = nullptr;

namespace {

const char CurrentVersion[] = "1.00";
constexpr int VersionLength = 4;
constexpr qint32 RecordSize = 6;

#pragma pack(push, 1)
struct SecurityRecord {
    quint8 versionLength;
    char version[VersionLength];
    quint8 flag;
};
#pragma pack(pop)
static_assert(sizeof(SecurityRecord) == RecordSize);

// The record buffer that every routine shares: a routine that reads nothing leaves what
// the previous one put there.
SecurityRecord buffer {};

Outcome failureOf(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    return Outcome::failure(own ? own->message() : QString::fromUtf8(e.what()));
}

bool bufferHoldsCurrentVersion()
{
    return buffer.versionLength == VersionLength
        && std::memcmp(buffer.version, CurrentVersion, VersionLength) == 0;
}

} // namespace

QString SecurityFileName(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("derizo.sec");
}

Outcome CheckSecurityFile(const QString& dataFolder)
{
    if (QFile::exists(SecurityFileName(dataFolder)))
        return ValidateSecurityFile(dataFolder);
    return CreateSecurityFile(dataFolder);
}

Outcome ValidateSecurityFile(const QString& dataFolder)
{
    const QString fileName = SecurityFileName(dataFolder);
    if (!QFile::exists(fileName))
        return Outcome::success();
    // Cleared first, so a file too short to hold a version is never judged by an earlier
    // routine's record.
    buffer = SecurityRecord {};
    {
        TSDB file;
        file.Open(&buffer, fileName, true, RecordSize);
        file.Close();
    }
    if (bufferHoldsCurrentVersion())
        return Outcome::success();
    QFile::remove(fileName);
    return CreateSecurityFile(dataFolder);
}

Outcome CreateSecurityFile(const QString& dataFolder)
{
    TSDB file;
    try {
        file.Open(&buffer, SecurityFileName(dataFolder), false, RecordSize);
        // The record file has told of a failed open; the write below tells again.
        const bool opened = file.Stream != nullptr;
        buffer.versionLength = VersionLength;
        std::memcpy(buffer.version, CurrentVersion, VersionLength);
        buffer.flag = 0;
        file.WriteCurrent(&buffer);
        file.Close();
        return opened ? Outcome::success() : Outcome::quietFailure();
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

Outcome LoadSecurity(TSecure& secure, const QString& dataFolder)
{
    TSDB file;
    Outcome outcome = Outcome::success();
    try {
        file.Open(&buffer, SecurityFileName(dataFolder), true, RecordSize);
        if (!file.Stream)
            outcome = Outcome::quietFailure(); // the record file has told of it
    } catch (const std::exception& e) {
        outcome = failureOf(e);
    }
    secure.Flag = buffer.flag;
    file.Close();
    return outcome;
}
