#pragma once
// TCompletingComboBox: an editable combo box that completes the typed text. After each
// key is released (other than Backspace, Tab, Shift, Delete and the keys that only move
// the cursor), the first list entry that begins with the typed text, letter case ignored,
// replaces the text, and the completed part beyond what was typed is selected.
#include <QComboBox>

class TCompletingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCompletingComboBox(QWidget* parent = nullptr);

    bool TextCompletion = true;

    // Replaces the list; the text in the edit field stays.
    void setItems(const QStringList& items);
    void setMaxLength(int length);
    // The index of the entry equal to text, letter case ignored; -1 when there is none.
    int findExact(const QString& text) const;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    // Keys that reach the edit field directly complete too.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void complete(int key);
};
