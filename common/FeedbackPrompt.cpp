/*
 * Asks in a task dialog whether help was searched before sending feedback; true only when the
 * dialog returns ui::mrYes.
 */
#include "FeedbackPrompt.h"

#include "Config.h"
#include "VistaFuncs.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

bool AskSearchedBeforeFeedback(QWidget* owner)
{
    return ShowTaskDialog(owner, Translate(QCoreApplication::translate("FeedbackPrompt", "Email Feedback")),
               Translate(QCoreApplication::translate("FeedbackPrompt", "Have you searched for help")),
               Translate(QCoreApplication::translate(
                   "FeedbackPrompt", "Have you searched the help and web site before requesting support?")),
               99, 6)
        == ui::mrYes;
}
