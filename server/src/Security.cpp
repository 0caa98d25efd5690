#include "Security.h"

#include "SDB.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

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

void CheckSecurityFile(const QString& dataFolder)
{
    if (QFile::exists(SecurityFileName(dataFolder)))
        ValidateSecurityFile(dataFolder);
    else
        CreateSecurityFile(dataFolder);
}

void ValidateSecurityFile(const QString& dataFolder)
{
    const QString fileName = SecurityFileName(dataFolder);
    if (!QFile::exists(fileName))
        return;
    // Cleared first, so a file too short to hold a version is never judged by an earlier
    // routine's record.
    buffer = SecurityRecord {};
    {
        TSDB file;
        file.Open(&buffer, fileName, true, RecordSize);
        file.Close();
    }
    if (bufferHoldsCurrentVersion())
        return;
    QFile::remove(fileName);
    CreateSecurityFile(dataFolder);
}

void CreateSecurityFile(const QString& dataFolder)
{
    TSDB file;
    try {
        file.Open(&buffer, SecurityFileName(dataFolder), false, RecordSize);
        buffer.versionLength = VersionLength;
        std::memcpy(buffer.version, CurrentVersion, VersionLength);
        buffer.flag = 0;
        file.WriteCurrent(&buffer);
        file.Close();
    } catch (const Exception& e) {
        ui::showMessage(e.message());
    } catch (const std::exception& e) {
        ui::showMessage(QString::fromUtf8(e.what()));
    }
}

void LoadSecurity(TSecure& secure, const QString& dataFolder)
{
    TSDB file;
    try {
        file.Open(&buffer, SecurityFileName(dataFolder), true, RecordSize);
    } catch (const Exception& e) {
        ui::showMessage(e.message());
    } catch (const std::exception& e) {
        ui::showMessage(QString::fromUtf8(e.what()));
    }
    secure.Flag = buffer.flag;
    file.Close();
}
