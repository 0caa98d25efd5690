#pragma once
// The modeless find and replace dialogs: a find text (and a replacement text in the
// replace form), a direction (Down or Up) and Match case, each of which can be hidden.
// Find Next runs OnFind; Replace and Replace All run OnReplace with frReplace or
// frReplaceAll set in Options.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    enum Option {
        frDown = 1,
        frMatchCase = 2,
        frReplace = 4,
        frReplaceAll = 8,
        frHideMatchCase = 16,
        frHideWholeWord = 32,
        frHideUpDown = 64,
    };
    using Options = int;

    // replace: the replace form (replacement text, Replace and Replace All buttons).
    explicit TFindDialog(bool replace, QWidget* parent = nullptr);

    QString FindText() const;
    void setFindText(const QString& text);
    QString ReplaceText() const;
    void setReplaceText(const QString& text);
    Options options() const; // the dialog's choices plus the last button's frReplace/frReplaceAll
    void setOptions(Options options);

    // Shows the dialog without blocking (as Execute does for the modeless dialogs).
    void Execute();

    std::function<void()> OnFind;
    std::function<void()> OnReplace;

private:
    void pressed(int replaceFlags);

    bool m_replace;
    Options m_flags = frDown;
    QLineEdit* m_findText;
    QLineEdit* m_replaceText = nullptr;
    QCheckBox* m_matchCase;
    QGroupBox* m_direction;
    QRadioButton* m_up;
    QRadioButton* m_down;
};
