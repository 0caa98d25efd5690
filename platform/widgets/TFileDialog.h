#pragma once
// The open and save dialogs as components: their settings (initial folder, default
// extension, filter in the "Name|*.EXT|Name|*.EXT" form, title, file name) stay on the
// component between uses, and Execute shows the dialog. A hook replaces the real dialog
// (tests answer without showing anything).
#include <QString>
#include <functional>

class QWidget;

class TFileDialog {
public:
    enum Kind { Open, Save };
    explicit TFileDialog(Kind kind, QWidget* owner = nullptr);

    Kind kind() const { return m_kind; }
    QString InitialDir;
    QString DefaultExt; // "*.SQL" or "SQL": the suffix added to a name without one
    QString Filter;
    QString Title; // empty: the dialog's own title
    QString FileName; // in: the preset name; out: the chosen file
    bool OverwritePrompt = false; // save: ask before replacing a file
    bool FileMustExist = false; // open: only existing files

    // True and FileName set when a file was chosen.
    bool Execute();

    // The Qt form of Filter: "SQL Files (*.SQL *.sql);;All Files (*)".
    static QString qtFilter(const QString& filter);
    // The bare suffix of a default extension ("*.SQL" gives "SQL").
    static QString suffixOf(const QString& defaultExt);

    // The hook gets the dialog (settings as they are) and returns the chosen file or "".
    using Hook = std::function<QString(const TFileDialog&)>;
    static void setHook(Hook hook); // nullptr restores the real dialog

private:
    Kind m_kind;
    QWidget* m_owner;
};
