#pragma once
// Both programs' "E-mail feedback" command asks first whether the person has searched the
// help and the web site; the mail is written only on Yes.
class QWidget;

// Asks "Have you searched for help" in a task dialog owned by owner; true on Yes.
bool AskSearchedBeforeFeedback(QWidget* owner);
