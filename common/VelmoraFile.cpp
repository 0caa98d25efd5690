#include "VelmoraFile.h"

#include "Config.h"
#include "errors/Exceptions.h"
#include "shell/ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

QString GetWindowsFolder()
{
    QString folder = shell::windowsFolder();
    if (!folder.isEmpty() && QDir(folder).exists() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString GetTempFolder()
{
    QString folder = shell::tempFolder();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SaveTextToFile(const QString& text, const QString& fileName)
{
    // Lines end at CR LF, a lone CR or a lone LF; each is written with CR LF.
    QString out;
    out.reserve(text.size() + 16);
    QString line;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += line + QLatin1String("\r\n");
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending)
        out += line + QLatin1String("\r\n");

    // Written beside and then renamed over the old file, so a failed write leaves the
    // previous copy whole; where the folder is not writable the file is written in place.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            Translate(QCoreApplication::translate("VelmoraFile", "Cannot create file \"%1\". %2"))
                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const QByteArray bytes = out.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(Translate(QCoreApplication::translate("VelmoraFile", "Stream write error")));
}
