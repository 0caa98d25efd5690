/*
 * Keeps one radio button per item in a QButtonGroup whose button ids are the item indexes, so the
 * group's checked id is the item index, or -1 when none is checked. setItems rebuilds the buttons
 * and layoutButtons places them in the grid; only a click by the user, through idClicked, reaches
 * OnClick.
 */
#include "TRadioGroup.h"

#include "widgets/ButtonMnemonics.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
    , m_grid(new QGridLayout(this))
{
    connect(m_group, &QButtonGroup::idClicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

void TRadioGroup::setItems(const QStringList& items)
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        // Each button is named after the group plus its index, e.g. rdgNetworkStreaming2, so the
        // group needs its own name before setItems runs.
        b->setObjectName(objectName() + QString::number(i));
        m_group->addButton(b, i);
    }
    // An item's mnemonic checks it before the next key is read (Enter on the dialog's OK).
    CheckAtOnceOnMnemonic(this);
    layoutButtons();
}

void TRadioGroup::setColumns(int columns)
{
    m_columns = qMax(1, columns);
    layoutButtons();
}

void TRadioGroup::layoutButtons()
{
    const int count = int(m_items.size());
    // Rows per column, rounded up: 13 items in 2 columns give 7 rows, which puts item 7 at row 0
    // of the second column.
    const int rows = (count + m_columns - 1) / m_columns;
    for (int i = 0; i < count; ++i)
        m_grid->addWidget(m_group->button(i), rows ? i % rows : 0, rows ? i / rows : 0);
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < m_items.size()) {
        m_group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its checked button itself.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QRadioButton* TRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}
