/*
 * Shows an open or save dialog built from the public settings, or asks the static hook instead. It
 * then gives a saved name without a suffix the default extension and stores the result in
 * FileName.
 */
#include "widgets/TFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {
// A single hook serves every dialog, held in a function-local static.
TFileDialog::Hook& hook()
{
    static TFileDialog::Hook h;
    return h;
}
}

TFileDialog::TFileDialog(Kind kind, QWidget* owner)
    : m_kind(kind)
    , m_owner(owner)
{
}

void TFileDialog::setHook(Hook h)
{
    hook() = std::move(h);
}

QString TFileDialog::suffixOf(const QString& defaultExt)
{
    QString s = defaultExt;
    if (s.startsWith(QLatin1String("*.")))
        s = s.mid(2);
    else if (s.startsWith(u'.'))
        s = s.mid(1);
    return s;
}

QString TFileDialog::qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are read in pairs of name and pattern list, and a trailing name without patterns is
    // dropped; "Text|*.txt;*.LOG" gives "Text (*.txt *.LOG *.log)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (t == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << t;
            // The file system is case sensitive here: "*.SQL" also offers "x.sql".
            if (t.toLower() != t)
                patterns << t.toLower();
        }
        out << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}

bool TFileDialog::Execute()
{
    QString chosen;
    if (hook()) {
        chosen = hook()(*this);
    } else {
        QFileDialog dialog(m_owner, Title, InitialDir, qtFilter(Filter));
        dialog.setAcceptMode(m_kind == Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(
            m_kind == Open && FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(suffixOf(DefaultExt));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // An empty answer, from a cancel or from the hook, leaves FileName as it was.
    if (chosen.isEmpty())
        return false;
    const QString suffix = suffixOf(DefaultExt);
    // This applies to a hooked answer too: DefaultExt "*.SQL" turns "/tmp/a" into "/tmp/a.SQL" and
    // leaves "/tmp/a.txt" alone, and a "*" suffix (from "*.*") adds nothing.
    if (m_kind == Save && QFileInfo(chosen).suffix().isEmpty() && !suffix.isEmpty() && !suffix.contains(u'*'))
        chosen += u'.' + suffix;
    FileName = chosen;
    return true;
}
