// A radio group's items answer their mnemonics at once: Enter right after confirms the
// item the group shows.
#include "TRadioGroup.h"

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Alt+S and then Alt+E are sent with no wait between them. Each mnemonic selects its item as the
// key is handled. Return then reaches the default OK button and accepts the dialog with the second
// item chosen, index 1.
TEST(TRadioGroup, AnItemsMnemonicChoosesItBeforeTheNextKey)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new TRadioGroup("Kind", &dialog);
    group->setObjectName("rgKind");
    group->setItems({ "&Audit", "&Employees", "&SQL File" });
    group->setItemIndex(0);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(group);
    layout->addWidget(ok);
    int chosen = -1;
    // ItemIndex is read when the dialog is accepted, so it reflects the group at the moment Return
    // was pressed.
    QObject::connect(&dialog, &QDialog::accepted, [&] { chosen = group->ItemIndex(); });
    dialog.show();
    // Keys are sent to the window handle, so the dialog must be the active window before they are
    // routed to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
}
