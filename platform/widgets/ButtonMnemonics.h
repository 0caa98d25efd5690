#pragma once
// Mnemonics (Alt+letter) of check boxes and radio buttons that take effect at once. Qt answers
// a button's mnemonic with an animated click: the button looks pressed at once, but its state
// changes only about 100 ms later, so an Enter pressed in between confirms a dialog with the
// choice it had before. Here the mnemonic checks the button before the next key is read.
class QWidget;

// Every check box and radio button under root (root included) as it is now.
void CheckAtOnceOnMnemonic(QWidget* root);
