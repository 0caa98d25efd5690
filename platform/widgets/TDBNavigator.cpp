/*
 * Builds a row of tool buttons, one per Button value, from the infos table and keeps them enabled
 * as the bound dataset's state allows. A click goes through buttonClicked, which marks the
 * navigator as acting, asks BeforeAction and routes failures to OnError. BtnClick then calls the
 * matching dataset method. updateButtons runs again after every action and on each dataset, state
 * or scroll signal of the source.
 */
#include "widgets/TDBNavigator.h"

#include "data/TDataSource.h"
#include "ui/MessageBox.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <utility>

namespace {
struct ButtonInfo {
    const char* name;
    const char* hint;
    QStyle::StandardPixmap icon;
};
// There is one entry per Button in enum order, and the constructor indexes it by the button's
// number, so a new button needs its entry at the same place.
const ButtonInfo infos[TDBNavigator::ButtonCount] = {
    { "btnFirst", "First record", QStyle::SP_MediaSkipBackward },
    { "btnPrior", "Prior record", QStyle::SP_MediaSeekBackward },
    { "btnNext", "Next record", QStyle::SP_MediaSeekForward },
    { "btnLast", "Last record", QStyle::SP_MediaSkipForward },
    { "btnInsert", "Insert record", QStyle::SP_FileDialogNewFolder },
    { "btnDelete", "Delete record", QStyle::SP_TrashIcon },
    { "btnEdit", "Edit record", QStyle::SP_FileDialogDetailedView },
    { "btnPost", "Post edit", QStyle::SP_DialogApplyButton },
    { "btnCancel", "Cancel edit", QStyle::SP_DialogCancelButton },
    { "btnRefresh", "Refresh data", QStyle::SP_BrowserReload },
};
}

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(infos[i].name));
        b->setToolTip(QString::fromLatin1(infos[i].hint));
        b->setIcon(style()->standardIcon(infos[i].icon));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { buttonClicked(Button(i)); });
        layout->addWidget(b);
        m_buttons[i] = b;
    }
    layout->addStretch();
    updateButtons();
}

void TDBNavigator::setDataSource(TDataSource* source)
{
    // Drops every connection from the old source, so switching sources never updates the buttons
    // twice.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::dataSetChanged, this, &TDBNavigator::updateButtons);
        connect(m_source, &TDataSource::stateChanged, this, &TDBNavigator::updateButtons);
        connect(m_source, &TDataSource::dataSetScrolled, this, &TDBNavigator::updateButtons);
        // Forgets a deleted source, so dataSet() and updateButtons never reach it.
        connect(m_source, &QObject::destroyed, this, [this] {
            m_source = nullptr;
            updateButtons();
        });
    }
    updateButtons();
}

TDataSet* TDBNavigator::dataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TDBNavigator::setVisibleButtons(const QList<Button>& buttons)
{
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(Button(i)));
}

void TDBNavigator::BtnClick(Button b)
{
    TDataSet* ds = dataSet();
    // Does nothing without an open dataset; unlike a click, it skips BeforeAction and lets any
    // error leave the call.
    if (!ds || !ds->Active())
        return;
    switch (b) {
    case nbFirst:
        ds->First();
        break;
    case nbPrior:
        ds->Prior();
        break;
    case nbNext:
        ds->Next();
        break;
    case nbLast:
        ds->Last();
        break;
    case nbInsert:
        ds->Insert();
        break;
    case nbDelete:
        // With ConfirmDelete off the record is deleted at once; otherwise only OK deletes it.
        if (!ConfirmDelete
            || ui::messageBox(
                   tr("Delete record?"), tr("Confirm"), ui::Icon::Question, ui::btOK | ui::btCancel, window())
                == ui::mrOK)
            ds->Delete();
        break;
    case nbEdit:
        ds->Edit();
        break;
    case nbPost:
        ds->Post();
        break;
    case nbCancel:
        ds->Cancel();
        break;
    case nbRefresh:
        ds->Refresh();
        break;
    }
    updateButtons();
}

void TDBNavigator::buttonClicked(Button b)
{
    // Restores m_acting to the value it had before, on return or on a throw, so a click handled
    // while another still runs leaves the outer one marked as acting.
    struct Acting {
        bool& flag;
        bool was;
        ~Acting() { flag = was; }
    } acting { m_acting, std::exchange(m_acting, true) };
    try {
        if (BeforeAction && !BeforeAction(b)) {
            updateButtons();
            return;
        }
        BtnClick(b);
    } catch (const std::exception& e) {
        updateButtons();
        if (!OnError)
            throw;
        OnError(e);
    }
}

void TDBNavigator::updateButtons()
{
    TDataSet* ds = dataSet();
    const bool active = ds && ds->Active();
    const bool browsing = active && ds->State() == dsBrowse;
    const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool modifiable = active && ds->CanModify();
    // A closed dataset counts as empty, and the && keeps ds from being used then. In dsEdit only
    // Post, Cancel and, when the dataset can be modified, Insert are enabled, because Insert
    // depends on no state.
    const bool empty = !active || ds->RecNo() == 0;
    m_buttons[nbFirst]->setEnabled(browsing && !empty && !ds->Bof());
    m_buttons[nbPrior]->setEnabled(browsing && !empty && !ds->Bof());
    m_buttons[nbNext]->setEnabled(browsing && !empty && !ds->Eof());
    m_buttons[nbLast]->setEnabled(browsing && !empty && !ds->Eof());
    m_buttons[nbInsert]->setEnabled(modifiable);
    m_buttons[nbDelete]->setEnabled(browsing && modifiable && !empty);
    m_buttons[nbEdit]->setEnabled(browsing && modifiable && !empty);
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(browsing);
}
