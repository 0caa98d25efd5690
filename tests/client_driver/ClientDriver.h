#pragma once
// The control channel of the client driver. Commands arrive as lines on stdin and run in
// the GUI thread's event loop, also while modal dialogs are open; events go to stdout as
// lines:
//   READY                       the program block runs
//   DIALOG <objectName>         a modal dialog opened (and is the active one)
//   BOX <json>                  a message or input box asks; answer with ANSWER
//   ROWS <json>                 the rows of a QUERY; ERROR <text> when it failed
//   ITEMS <json>                the entries of a combo box
//   TEXT <text>                 the answer to PANEL
//   VIEWERS <json>              the open viewers: title, playing, frames, picture size, the
//                               mean colour of the latest frame, address, log lines
//   CAPTURES <json>             the capture components (camera, desktop): the same, with
//                               the address and port they serve on and their viewers
//   OK <command>                a command without output finished
// Commands:
//   ANSWER <modal result> [input text]   answers the innermost open box
//   SET <objectName> <text>              edit field or combo box text
//   CLICK <objectName>                   presses a button (or checks a radio button)
//   TRIGGER <objectName>                 a main-menu command
//   ITEMS <objectName>                   lists a combo box
//   QUERY <select>                       a select over the client's own connection
//   EXEC <statement>                     any other statement over that connection
//   PANEL <n>                            the main window's status panel n
//   VIEWERS                              lists the open viewers
//   CAPTURES                             tells the capture components' state
//   CLOSEVIEWER <title>                  closes a viewer as its close box does
//   CLOSE                                closes the main window (the program ends)
#include <QByteArray>
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QTimer;
class TDM;
class TMainForm;

class ClientDriver : public QObject {
    Q_OBJECT
public:
    ClientDriver();
    static void emitLine(const QString& line);
    // The program's main window and connection module, which the commands work on.
    void attach(TMainForm& form, TDM& dm);

private:
    void readInput();
    void run(const QString& line);
    void watchDialogs();

    QSocketNotifier* m_input;
    QTimer* m_dialogWatch;
    QByteArray m_buffer;
    QString m_lastDialog;
    QPointer<TMainForm> m_form;
    QPointer<TDM> m_dm;
};
