#pragma once
// The icon of a message box. Apart from the boxes themselves, so code that only says which
// box it would show (an Outcome) needs no widgets.
namespace ui {

enum class Icon { None, Information, Warning, Error, Question };

} // namespace ui
