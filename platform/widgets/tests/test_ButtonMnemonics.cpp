// Mnemonics of radio buttons and check boxes change their state before the next key is read:
// Enter right after confirms what the dialog shows.
#include "widgets/ButtonMnemonics.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Alt+S, Alt+E and Alt+K are pressed in turn, then Return. The test checks that the accepted
// dialog reports the last radio chosen and the ticked box.
TEST(ButtonMnemonics, TheChoiceFollowsTheMnemonicAtOnce)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox("Kind", &dialog);
    auto* items = new QVBoxLayout(group);
    QList<QRadioButton*> radios;
    // The ampersands make A, E and S the radios' mnemonics; radios keeps them in order, so index 1
    // is Employees.
    for (const char* text : { "&Audit", "&Employees", "&SQL File" })
        items->addWidget(radios.emplace_back(new QRadioButton(text, group)));
    radios[0]->setChecked(true);
    auto* box = new QCheckBox("&Keep", &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    for (QWidget* w : std::initializer_list<QWidget*> { group, box, ok })
        layout->addWidget(w);
    // Installed before the dialog is shown and before any key is pressed, so every mnemonic below
    // goes through it.
    CheckAtOnceOnMnemonic(&dialog);
    int chosen = -1;
    bool kept = false;
    // Reads the buttons when accepted fires, so it records what the dialog showed when Return was
    // pressed, not an earlier state.
    QObject::connect(&dialog, &QDialog::accepted, [&] {
        for (int i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked())
                chosen = i;
        kept = box->isChecked();
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const Qt::Key key : { Qt::Key_S, Qt::Key_E, Qt::Key_K })
        QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier);
    // Alt+E came after Alt+S, so the later mnemonic's radio is the checked one.
    EXPECT_TRUE(radios[1]->isChecked());
    // Focus ends on the box that the last mnemonic (Alt+K) ticked.
    EXPECT_EQ(QApplication::focusWidget(), box);
    // Return reaches the default OK button even with focus on the check box, which accepts the
    // dialog.
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(kept);
}
