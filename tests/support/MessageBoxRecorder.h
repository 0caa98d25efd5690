#pragma once
// Records every message box the code under test asks for and answers it with a
// chosen button, so tests never block on a modal dialog.
#include "ui/MessageBox.h"

#include <QList>
#include <QStringList>

class MessageBoxRecorder {
public:
    // answer: the button every box is answered with (ui::mrOK unless set).
    explicit MessageBoxRecorder(int answer = ui::mrOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void setAnswer(int answer)
    {
        m_answers.clear();
        m_default = answer;
    }
    // Answers given in order; after they run out the default answer is used.
    void queueAnswers(const QList<int>& answers) { m_answers = answers; }
    // Text to return from input boxes (empty optional: the box is cancelled).
    void setInputText(const QString& text)
    {
        m_inputText = text;
        m_inputOk = true;
    }
    void cancelInput() { m_inputOk = false; }

    const QList<ui::MessageRequest>& boxes() const { return m_boxes; }
    QStringList texts() const;
    QStringList titles() const;
    void clear() { m_boxes.clear(); }

private:
    QList<ui::MessageRequest> m_boxes;
    QList<int> m_answers;
    int m_default;
    QString m_inputText;
    bool m_inputOk = true;
};
