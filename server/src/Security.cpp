#include "Security.h"

#include "SDB.h"
#include "errors/Exceptions.h"

#include <QFile>
#include <cstring>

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

Outcomes CheckSecurityFile(const QString& dataFolder)
{
    if (QFile::exists(SecurityFileName(dataFolder)))
        return ValidateSecurityFile(dataFolder);
    return CreateSecurityFile(dataFolder);
}

Outcomes ValidateSecurityFile(const QString& dataFolder)
{
    const QString fileName = SecurityFileName(dataFolder);
    if (!QFile::exists(fileName))
        return {};
    // Cleared first, so a file too short to hold a version is never judged by an earlier
    // routine's record.
    buffer = SecurityRecord {};
    Outcomes outcomes;
    {
        TSDB file;
        outcomes.append(file.Open(&buffer, fileName, true, RecordSize));
        file.Close();
    }
    if (bufferHoldsCurrentVersion())
        return outcomes;
    QFile::remove(fileName);
    return outcomes + CreateSecurityFile(dataFolder);
}

Outcomes CreateSecurityFile(const QString& dataFolder)
{
    TSDB file;
    Outcomes outcomes;
    try {
        // A failed open is told, and the write then tells of its own failure.
        outcomes.append(file.Open(&buffer, SecurityFileName(dataFolder), false, RecordSize));
        buffer.versionLength = VersionLength;
        std::memcpy(buffer.version, CurrentVersion, VersionLength);
        buffer.flag = 0;
        outcomes.append(file.WriteCurrent(&buffer));
        file.Close();
    } catch (const std::exception& e) {
        outcomes.append(Outcome::failure(exceptionMessage(e)));
    }
    return outcomes;
}

Outcomes LoadSecurity(TSecure& secure, const QString& dataFolder)
{
    TSDB file;
    Outcomes outcomes;
    try {
        outcomes.append(file.Open(&buffer, SecurityFileName(dataFolder), true, RecordSize));
    } catch (const std::exception& e) {
        outcomes.append(Outcome::failure(exceptionMessage(e)));
    }
    secure.Flag = buffer.flag;
    file.Close();
    return outcomes;
}
