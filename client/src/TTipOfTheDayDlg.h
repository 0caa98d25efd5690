#pragma once
// TTipOfTheDayDlg: the tip-of-the-day component. It holds the tips (line 0 is never
// shown) and runs the "Tip of the Day" window; afterwards ShowOnStart and StartingTip hold
// the member's choice and the tip to show next time.
#include <QObject>
#include <QStringList>

class TTipOfTheDayDlg : public QObject {
    Q_OBJECT
public:
    explicit TTipOfTheDayDlg(QObject* parent = nullptr);

    const QStringList& tips() const { return m_tips; }
    void setTips(const QStringList& tips) { m_tips = tips; }
    bool ShowOnStart = false;
    quint16 StartingTip = 0;

    // Runs the window modally when ShowOnStart is set.
    void Execute();

private:
    QStringList m_tips;
};
