#pragma once
// TRadioGroup: a titled group of radio buttons, one per item, laid out in columns, with the
// index of the checked item (-1: none) and a handler for the user's clicks.
#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);

    // Replaces the items; none is checked afterwards.
    void setItems(const QStringList& items);
    QStringList Items() const { return m_items; }
    // Items run down the first column, then the next (as many rows as it takes).
    void setColumns(int columns);
    int Columns() const { return m_columns; }

    // The checked item; an index outside the items checks none.
    int ItemIndex() const;
    void setItemIndex(int index);

    // The radio button of an item (null outside the items).
    QRadioButton* button(int index) const;

    // Runs after the user has checked an item (not after setItemIndex).
    std::function<void()> OnClick;

private:
    void layoutButtons();

    QButtonGroup* m_group;
    QGridLayout* m_grid;
    QStringList m_items;
    int m_columns = 1;
};
