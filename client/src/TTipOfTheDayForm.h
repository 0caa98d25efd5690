#pragma once
// TTipOfTheDayForm: the "Tip of the Day" window: one tip at a time, "Next Tip", and the
// "Show Tips at Startup" box.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

class TTipOfTheDayForm : public QDialog {
    Q_OBJECT
public:
    explicit TTipOfTheDayForm(QWidget* parent = nullptr);

    const QStringList& tips() const { return m_tips; }
    void setTips(const QStringList& tips) { m_tips = tips; }
    quint16 index() const { return m_index; }
    void setIndex(quint16 index) { m_index = index; }
    // The "Show Tips at Startup" box.
    bool showOnStartup() const;
    void setShowOnStartup(bool show);

    // The next tip: after the last one comes tip 1, never line 0.
    void NextTip();
    void FormShow();
    void OKBtnClick();
    void NextBtnClick();

    // Esc presses OK, as Enter does.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showTip();

    // Widgets; each has its name as objectName.
    QLabel* BulbImage;
    QLabel* diduknow;
    QLabel* Tip;
    QPushButton* OKBtn;
    QPushButton* NextBtn;
    QCheckBox* ShowOnStartup;

    QStringList m_tips;
    quint16 m_index = 0;
};
