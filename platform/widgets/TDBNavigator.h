#pragma once
// A data navigator: a row of buttons that move through and edit the data source's dataset
// (first, prior, next, last, insert, delete, edit, post, cancel, refresh). Buttons are
// enabled as the dataset's state allows; Delete asks first when ConfirmDelete is on.
#include <QWidget>
#include <exception>
#include <functional>

class QToolButton;
class TDataSource;
class TDataSet;

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = nbRefresh + 1;

    explicit TDBNavigator(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_source; }
    void setDataSource(TDataSource* source); // nullptr unbinds
    TDataSet* dataSet() const; // the bound source's dataset, or nullptr

    void setVisibleButtons(const QList<Button>& buttons);
    QToolButton* button(Button b) const { return m_buttons[b]; }
    bool ConfirmDelete = true;

    // Carries out a button's action (as a click does).
    void BtnClick(Button b);

    // Called, inside the handler of the exception, when a clicked button's action fails (a
    // Post the engine refuses); without it the error leaves the click.
    std::function<void(const std::exception&)> OnError;
    // Called before a clicked button's action; false leaves the action out (the window ends
    // an edit held elsewhere first, for instance in a grid's cell editor).
    std::function<bool(Button)> BeforeAction;
    // True while a clicked button's action runs (a question it asks included).
    bool Acting() const { return m_acting; }

private:
    void buttonClicked(Button b);
    void updateButtons();

    TDataSource* m_source = nullptr;
    QToolButton* m_buttons[ButtonCount] = {};
    bool m_acting = false;
};
