// Mnemonics of radio groups and check boxes change their state before the next key is read:
// Enter right after confirms what the dialog shows.
#include "ButtonMnemonics.h"
#include "FindChild.h"
#include "TRadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ButtonMnemonics, TheChoiceFollowsTheMnemonicAtOnce)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new TRadioGroup("Kind", &dialog);
    group->setObjectName("rgKind");
    group->setItems({ "&Audit", "&Employees", "&SQL File" });
    group->setItemIndex(0);
    auto* box = new QCheckBox("&Keep", &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    for (QWidget* w : std::initializer_list<QWidget*> { group, box, ok })
        layout->addWidget(w);
    CheckAtOnceOnMnemonic(box); // the radio group sees to its own items
    int chosen = -1;
    bool kept = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] {
        chosen = group->ItemIndex();
        kept = box->isChecked();
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const Qt::Key key : { Qt::Key_S, Qt::Key_E, Qt::Key_K })
        QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(kept);
}
