/*
 * Lets a test drive the client GUI over stdin and stdout. Each stdin line is a command, such as
 * SET, CLICK, QUERY or ANSWER, queued to run on the event loop, and each result goes back as one
 * stdout line such as OK, ROWS, BOX or ERROR. Every message box is sent out as a BOX line and then
 * waits in a nested event loop until an ANSWER command arrives, so commands keep being read while
 * a box is up. A 30 ms timer reports each newly shown modal dialog as a DIALOG line. Commands that
 * use the main form or the data module need attach first; before that they report an error or act
 * on nothing.
 */
#include "ClientDriver.h"

#include "MdiChild.h"
#include "TChildForm.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TfrmCameraCapture.h"
#include "TfrmLog.h"
#include "TfrmScreenCapture.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"
#include "ui/MessageBox.h"
#include "video/TVideoGrabber.h"
#include "widgets/TMemo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// One box waiting for its ANSWER. answer stays Cancel until it is set. answered is checked before
// exec, so the loop is not entered for a box that already has its answer.
struct PendingBox {
    QEventLoop loop;
    int answer = ui::mrCancel;
    QString input;
    bool answered = false;
};
// Boxes stack when one opens inside another's nested loop, and ANSWER always goes to the last one.
QList<PendingBox*> pendingBoxes; // innermost last

// The active modal widget is searched first, so a name also used in the main window resolves to
// the dialog on top. After that each top-level widget is tried in turn. The first match is
// returned, or null when nothing has the name.
QWidget* findWidget(const QString& name)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->objectName() == name)
            return modal;
        if (auto* w = modal->findChild<QWidget*>(name))
            return w;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            return top;
        if (auto* w = top->findChild<QWidget*>(name))
            return w;
    }
    return nullptr;
}

// Anything that is not an array is converted with toObject, so a non-object value is printed as
// {}.
QString json(const QJsonValue& v)
{
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// What a video component shows and does: playing, its picture (size, frame count, the mean
// colour of the latest frame), and for a capture component where it serves and to whom.
QJsonObject componentState(const TVideoGrabber* g)
{
    const QImage frame = g->CurrentFrame();
    qint64 sum[3] = { 0, 0, 0 };
    qint64 count = 0;
    // Samples every second pixel in each direction, a quarter of the frame: a 640x480 frame gives
    // 320x240 = 76800 samples. Each channel mean is an integer division. An empty frame leaves
    // count at 0, and every channel then reports -1.
    for (int y = 0; y < frame.height(); y += 2) {
        for (int x = 0; x < frame.width(); x += 2) {
            const QRgb p = frame.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++count;
        }
    }
    QJsonArray colour;
    for (qint64 channel : sum)
        colour.append(count ? int(channel / count) : -1);
    return QJsonObject { { "playing", g->IsPreviewing() }, { "frames", qint64(g->FrameCount()) },
        { "width", g->VideoWidth() }, { "height", g->VideoHeight() }, { "colour", colour },
        { "source", g->VideoSource_FileOrURL() }, { "address", g->ASFNetworkAddress() },
        { "port", g->ServingPort() }, { "viewers", g->ViewerCount() } };
}

// The viewers not yet freed, in the MDI area of the main window.
QList<TChildForm*> openViewers(const TMainForm* form)
{
    return form ? form->findChildren<TChildForm*>() : QList<TChildForm*>();
}

} // namespace

// m_input fires when stdin has data to read, and m_dialogWatch polls for modal dialogs every 30
// ms.
ClientDriver::ClientDriver()
    : m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
    , m_dialogWatch(new QTimer(this))
{
    connect(m_input, &QSocketNotifier::activated, this, &ClientDriver::readInput);
    m_dialogWatch->setInterval(30);
    connect(m_dialogWatch, &QTimer::timeout, this, &ClientDriver::watchDialogs);
    m_dialogWatch->start();

    // This handler serves every box and input prompt in the process. pending lives on this stack
    // frame and is removed from the list before the handler returns, so the list never keeps a
    // pointer to a finished frame.
    ui::setMessageHandler([](ui::MessageRequest& r) {
        QJsonObject box { { "kind", r.kind == ui::MessageKind::Input ? "input" : "box" },
            { "title", r.title }, { "instruction", r.instruction }, { "text", r.text },
            { "input", r.inputText } };
        PendingBox pending;
        pendingBoxes.append(&pending);
        emitLine(QStringLiteral("BOX ") + json(box));
        if (!pending.answered)
            pending.loop.exec();
        pendingBoxes.removeOne(&pending);
        // The typed text is copied back only when an input prompt is answered with OK; any other
        // answer leaves r.inputText as it was.
        if (r.kind == ui::MessageKind::Input && pending.answer == ui::mrOK)
            r.inputText = pending.input;
        return pending.answer;
    });
}

void ClientDriver::attach(TMainForm& form, TDM& dm)
{
    m_form = &form;
    m_dm = &dm;
}

void ClientDriver::emitLine(const QString& line)
{
    // Line breaks inside the text are escaped, so one message is always one line for the reader.
    // The flush makes each line reach the test at once through the pipe.
    QByteArray bytes = line.toUtf8();
    bytes.replace('\n', "\\n");
    bytes.replace('\r', "\\r");
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void ClientDriver::readInput()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // The test went away: end as a closed main window would.
        m_input->setEnabled(false);
        if (m_form)
            m_form->close();
        return;
    }
    // A partial line at the end stays in m_buffer until the next read completes it. Each complete
    // line is trimmed, and empty lines are skipped. Lines are queued rather than run here, so a
    // command that opens a box and its nested loop does not block this slot, and commands still
    // run in arrival order.
    m_buffer.append(chunk, n);
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, line] { run(line); }, Qt::QueuedConnection);
    }
}

void ClientDriver::watchDialogs()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    const QString name = dialog && dialog->isVisible() ? dialog->objectName() : QString();
    // Only changes are reported. When a dialog closes, name becomes empty and m_lastDialog is
    // reset without output, so the same dialog opening again is reported again.
    if (name == m_lastDialog)
        return;
    m_lastDialog = name;
    if (!name.isEmpty())
        emitLine(QStringLiteral("DIALOG ") + name);
}

void ClientDriver::run(const QString& line)
{
    // For "SET LoginID E1 x", verb is "SET", arg is "LoginID", rest is "E1 x" and tail is "LoginID
    // E1 x". QUERY and EXEC take tail as their whole SQL text.
    const QString verb = line.section(u' ', 0, 0);
    const QString arg = line.section(u' ', 1, 1);
    const QString rest = line.section(u' ', 2);
    const QString tail = line.section(u' ', 1);
    try {
        if (verb == QStringLiteral("ANSWER")) {
            if (pendingBoxes.isEmpty()) {
                emitLine(QStringLiteral("ERROR no box is open"));
                return;
            }
            PendingBox* box = pendingBoxes.last();
            // The numeric result code comes from arg and any input text from rest. Quitting the
            // loop lets the waiting handler return that answer.
            box->answer = arg.toInt();
            box->input = rest;
            box->answered = true;
            box->loop.quit();
        } else if (verb == QStringLiteral("SET")) {
            QWidget* w = findWidget(arg);
            // A combo box is tried before a line edit; any other kind of widget throws, which is
            // reported as ERROR.
            if (auto* combo = qobject_cast<QComboBox*>(w))
                combo->setEditText(rest);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->setText(rest);
            else
                throw Exception(QStringLiteral("no edit field ") + arg);
            emitLine(QStringLiteral("OK SET ") + arg);
        } else if (verb == QStringLiteral("CLICK")) {
            auto* button = qobject_cast<QAbstractButton*>(findWidget(arg));
            if (!button)
                throw Exception(QStringLiteral("no button ") + arg);
            // The OK line goes out before the click. The click may open a modal dialog or box
            // whose nested loop would otherwise hold back the confirmation until it closed.
            // TRIGGER, CLOSEVIEWER and CLOSE follow the same order.
            emitLine(QStringLiteral("OK CLICK ") + arg);
            button->click();
        } else if (verb == QStringLiteral("TRIGGER")) {
            auto* action = m_form ? m_form->findChild<QAction*>(arg) : nullptr;
            if (!action)
                throw Exception(QStringLiteral("no command ") + arg);
            emitLine(QStringLiteral("OK TRIGGER ") + arg);
            action->trigger();
        } else if (verb == QStringLiteral("ITEMS")) {
            auto* combo = qobject_cast<QComboBox*>(findWidget(arg));
            if (!combo)
                throw Exception(QStringLiteral("no combo box ") + arg);
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i)
                items.append(combo->itemText(i));
            emitLine(QStringLiteral("ITEMS ") + json(items));
        } else if (verb == QStringLiteral("QUERY") || verb == QStringLiteral("EXEC")) {
            // A dataset of its own, so the client's Qry1 is never disturbed.
            if (!m_dm)
                throw Exception(QStringLiteral("no connection module"));
            TAstaClientDataSet q;
            q.AstaClientSocket = &m_dm->socket();
            q.SQL = tail;
            if (verb == QStringLiteral("EXEC")) {
                q.ExecSQL();
                // EXEC also answers with a ROWS line, so a caller waiting for ROWS works for both
                // verbs.
                emitLine(QStringLiteral("ROWS []"));
                return;
            }
            q.Open();
            QJsonArray rows;
            for (q.First(); !q.Eof(); q.Next()) {
                QJsonArray row;
                for (int i = 0; i < q.FieldCount(); ++i)
                    row.append(q.Fields(i).IsNull() ? QJsonValue() : QJsonValue(q.Fields(i).AsString()));
                rows.append(row);
            }
            emitLine(QStringLiteral("ROWS ") + json(rows));
        } else if (verb == QStringLiteral("PANEL")) {
            emitLine(QStringLiteral("TEXT ") + (m_form ? m_form->panelText(arg.toInt()) : QString()));
        } else if (verb == QStringLiteral("VIEWERS")) {
            QJsonArray viewers;
            // Each viewer reports the state of its VideoGrabber, its title and the first 40 lines
            // of its log.
            for (TChildForm* v : openViewers(m_form)) {
                QJsonObject state
                    = componentState(v->findChild<TVideoGrabber*>(QStringLiteral("VideoGrabber")));
                state.insert("title", v->windowTitle());
                state.insert("log",
                    QJsonArray::fromStringList(
                        v->findChild<TMemo*>(QStringLiteral("mmoLog"))->Lines().mid(0, 40)));
                viewers.append(state);
            }
            emitLine(QStringLiteral("VIEWERS ") + json(viewers));
        } else if (verb == QStringLiteral("CAPTURES")) {
            QJsonObject captures;
            // Each capture window that is open adds its own key and absent ones are left out, so
            // the object may be empty.
            const OwnWindows windows = m_form ? m_form->ownWindows() : OwnWindows();
            if (windows.camera)
                captures.insert("camera",
                    componentState(windows.camera->findChild<TVideoGrabber*>(QStringLiteral("vgCamera"))));
            if (windows.screen)
                captures.insert("desktop",
                    componentState(windows.screen->findChild<TVideoGrabber*>(QStringLiteral("vgDesktop"))));
            if (windows.log)
                captures.insert("log",
                    QJsonArray::fromStringList(
                        windows.log->findChild<TMemo*>(QStringLiteral("mmoLog"))->Lines().mid(0, 40)));
            emitLine(QStringLiteral("CAPTURES ") + json(captures));
        } else if (verb == QStringLiteral("CLOSEVIEWER")) {
            TChildForm* viewer = nullptr;
            // When several viewers share the title, the last one found is closed.
            for (TChildForm* v : openViewers(m_form))
                if (v->windowTitle() == tail)
                    viewer = v;
            if (!viewer)
                throw Exception(QStringLiteral("no viewer ") + tail);
            emitLine(QStringLiteral("OK CLOSEVIEWER ") + tail);
            // As the member closes it: the MDI frame's close box.
            MdiFrame(viewer)->close();
        } else if (verb == QStringLiteral("CLOSE")) {
            emitLine(QStringLiteral("OK CLOSE"));
            if (m_form)
                m_form->close();
        } else {
            emitLine(QStringLiteral("ERROR unknown command ") + verb);
        }
    } catch (const Exception& e) {
        // Any failure in a command becomes a single ERROR line, and the driver keeps reading
        // commands.
        emitLine(QStringLiteral("ERROR ") + e.message());
    } catch (const std::exception& e) {
        emitLine(QStringLiteral("ERROR ") + QString::fromLocal8Bit(e.what()));
    }
}
