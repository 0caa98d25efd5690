/*
 * Puts a handler in place for the recorder's lifetime that stores each request before answering
 * it; the destructor clears the handler again.
 */
#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder(int answer)
    : m_default(answer)
{
    ui::setMessageHandler([this](ui::MessageRequest& request) -> int {
        m_boxes.append(request);
        // Input boxes skip the queued answers: they get the set text with OK, or Cancel after
        // cancelInput.
        if (request.kind == ui::MessageKind::Input) {
            request.inputText = m_inputText;
            return m_inputOk ? ui::mrOK : ui::mrCancel;
        }
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return m_default;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    ui::setMessageHandler(nullptr);
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList out;
    for (const auto& b : m_boxes)
        out << b.text;
    return out;
}

QStringList MessageBoxRecorder::titles() const
{
    QStringList out;
    for (const auto& b : m_boxes)
        out << b.title;
    return out;
}
