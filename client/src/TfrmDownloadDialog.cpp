/*
 * Downloads a URL into a file over a plain TCP socket while a small window shows progress.
 * Download opens the file, sends a GET request once connected and feeds every chunk received to an
 * HttpReplyReader, writing the body out as it arrives. A nested event loop waits until the reply
 * completes, the socket ends or fails, a write fails, the idle timer fires or the window is
 * closed. Closing runs disconnectHTTP, which marks the Transfer held on Download's stack as
 * cancelled and quits that loop. The window deletes itself on close, so Download checks a QPointer
 * before touching it again.
 */
#include "TfrmDownloadDialog.h"

#include "Config.h"
#include "HttpReplyReader.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

const QByteArray TfrmDownloadDialog::AcceptValue = QByteArrayLiteral("text/html, */*");
const QByteArray TfrmDownloadDialog::UserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

namespace {
int clampToInt(qint64 value)
{
    // Progress bar values are int: negatives become 0 and, for example, 3000000000 becomes
    // 2147483647.
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}
} // namespace

TfrmDownloadDialog::TfrmDownloadDialog(QWidget* owner)
    : QDialog(owner)
    , HTTP(new QTcpSocket(this))
    , ProgressBar1(new QProgressBar(this))
    , StatusBar1(new QStatusBar(this))
    , m_panel(new QLabel(this))
{
    setObjectName(QStringLiteral("frmDownloadDialog"));
    setWindowTitle(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Downloading...")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The window is deleted after any close, the one at the end of Download included.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Arial"), 8));
    setFixedSize(334, 123);

    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_panel->setObjectName(QStringLiteral("StatusBar1Panel0"));
    StatusBar1->addWidget(m_panel, 1);
    HTTP->setObjectName(QStringLiteral("HTTP"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addStretch(1);
    body->addWidget(ProgressBar1);
    body->addStretch(1);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
}

TfrmDownloadDialog::~TfrmDownloadDialog()
{
    disconnectHTTP();
}

QString TfrmDownloadDialog::panelText() const
{
    return m_panel->text();
}

void TfrmDownloadDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmDownloadDialog::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TfrmDownloadDialog::FormShow()
{
    raise();
    activateWindow();
}

void TfrmDownloadDialog::FormClose()
{
    disconnectHTTP();
}

void TfrmDownloadDialog::disconnectHTTP()
{
    // m_transfer is set only while Download's loop runs, and the state it points at lives on
    // Download's stack.
    if (m_transfer) {
        m_transfer->cancelled = true;
        m_transfer->loop->quit();
        m_transfer = nullptr;
    }
    // Detaching every socket connection made with this window as context keeps the handlers, which
    // use Download's locals, from running afterwards.
    QObject::disconnect(HTTP, nullptr, this, nullptr);
    HTTP->abort();
}

void TfrmDownloadDialog::HTTPWorkBegin(qint64 total)
{
    // A zero or negative total means the length is unknown.
    m_maximum = total > 0 ? total : 0;
    ProgressBar1->setValue(0);
    // With an unknown length the range stays 0 to 100 and the value stays 0. With a known length
    // the range is the byte total, so byte counts can be set directly.
    ProgressBar1->setRange(0, m_maximum > 0 ? clampToInt(m_maximum) : 100);
    if (m_maximum > 0)
        m_panel->setText(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Transfering: "))
            + QString::number(m_maximum));
}

void TfrmDownloadDialog::HTTPWork(qint64 count)
{
    // Unknown length: only the count is shown, for example "5120 bytes.".
    if (m_maximum <= 0) {
        m_panel->setText(
            QString::number(count) + Translate(QCoreApplication::translate("TfrmDownloadDialog", " bytes.")));
        return;
    }
    m_panel->setText(QString::number(count)
        + Translate(QCoreApplication::translate("TfrmDownloadDialog", " bytes of "))
        + QString::number(m_maximum)
        + Translate(QCoreApplication::translate("TfrmDownloadDialog", " bytes.")));
    ProgressBar1->setValue(clampToInt(count));
}

void TfrmDownloadDialog::HTTPWorkEnd()
{
    m_panel->setText(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Done")));
    ProgressBar1->setValue(0);
}

void TfrmDownloadDialog::HTTPStatus(const QString& text)
{
    m_panel->setText(text);
}

bool TfrmDownloadDialog::Download(const QString& url, const QString& fileName)
{
    ProgressBar1->setVisible(true);
    QFile file(fileName);
    // WriteOnly with Truncate empties an existing file before anything is received.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The window stays open behind the error box until the user closes it.
        const QString why = file.errorString();
        ProgressBar1->setVisible(false);
        throw EFCreateError(
            Translate(QCoreApplication::translate("TfrmDownloadDialog", "Cannot create file \"%1\". %2"))
                .arg(QDir::toNativeSeparators(fileName), why));
    }

    const QUrl target(url);
    QEventLoop loop;
    Transfer state;
    state.loop = &loop;
    // disconnectHTTP reaches this state through m_transfer to cancel the wait.
    m_transfer = &state;
    // self turns null if the window is deleted while the loop runs.
    QPointer<TfrmDownloadDialog> self(this);
    HttpReplyReader reader;
    qint64 written = 0;
    bool begun = false;

    // A transfer that receives nothing for a while ends by itself.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(TransferTimeoutMs);
    connect(&idle, &QTimer::timeout, &loop, [&] {
        state.timedOut = true;
        loop.quit();
    });

    const auto finish = [&] {
        HTTPWorkEnd();
        loop.quit();
    };
    const auto take = [&](const QByteArray& data) {
        // Once a write has failed, any further data is dropped.
        if (!state.writeError.isEmpty())
            return;
        // A false from feed means the reader refused the data; its error becomes the failure and
        // the wait ends.
        if (!reader.feed(data)) {
            state.failure = reader.error();
            loop.quit();
            return;
        }
        // HTTPWorkBegin runs once, with the reply's content length or 0 when there is none.
        if (reader.headersComplete() && !begun) {
            begun = true;
            HTTPWorkBegin(qMax<qint64>(reader.contentLength(), 0));
        }
        const QByteArray body = reader.takeBody();
        if (!body.isEmpty()) {
            // A short write counts as a write failure and ends the wait.
            if (file.write(body) != body.size()) {
                state.writeError = file.errorString();
                loop.quit();
                return;
            }
            written += body.size();
            HTTPWork(written);
        }
        // finish shows "Done", resets the bar and ends the wait.
        if (reader.complete())
            finish();
    };

    QTcpSocket* socket = HTTP;
    HTTPStatus(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Resolving hostname "))
        + target.host() + QStringLiteral("."));
    // Each stage restarts the idle timer, so TransferTimeoutMs counts from the last sign of life,
    // not from the start.
    connect(socket, &QTcpSocket::hostFound, this, [this, &idle, target] {
        idle.start();
        HTTPStatus(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Connecting to "))
            + target.host() + QStringLiteral("."));
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket, &idle, target] {
        idle.start();
        socket->write(HttpReplyReader::GetRequest(target, AcceptValue, UserAgent));
        HTTPStatus(Translate(QCoreApplication::translate("TfrmDownloadDialog", "Connected.")));
    });
    connect(socket, &QTcpSocket::readyRead, this, [socket, &idle, take] {
        idle.start();
        take(socket->readAll());
    });
    // The remaining bytes are read before endOfStream, so a reply that ends by closing the
    // connection is still parsed whole. An incomplete reply takes the reader's error unless a
    // failure is already recorded.
    connect(socket, &QTcpSocket::disconnected, this, [&, socket] {
        take(socket->readAll());
        reader.endOfStream();
        if (!reader.complete() && state.failure.isEmpty())
            state.failure = reader.error();
        finish();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [&, socket](QAbstractSocket::SocketError error) {
        // The site closing the connection is handled as its end above.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        if (state.failure.isEmpty())
            state.failure = socket->errorString();
        loop.quit();
    });
    idle.start();
    // A URL without a port uses port 80.
    socket->connectToHost(target.host(), quint16(target.port(80)));
    // Blocks here while events are still processed, the user closing the window among them.
    loop.exec();

    // Closed by the user (or the window went with its owner): the window is freed or about
    // to be, so nothing of it is touched any more.
    if (state.cancelled || !self) {
        file.close();
        return false;
    }
    // Cleared before disconnectHTTP, so the finished transfer is not marked as cancelled.
    m_transfer = nullptr;
    disconnectHTTP();

    bool result = false;
    // A failed flush counts as a write error too.
    if (state.writeError.isEmpty() && !file.flush())
        state.writeError = file.errorString();
    // Outcomes are checked in this order: write error, timeout, a reply status other than 200,
    // then a complete 200 reply as success. Anything else reports the recorded failure or the
    // reader's error.
    if (!state.writeError.isEmpty()) {
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmDownloadDialog", "Cannot write file \"%1\". %2"))
                .arg(QDir::toNativeSeparators(fileName), state.writeError));
    } else if (state.timedOut) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmDownloadDialog",
                                      "Could not download %1: the site did not answer within %2 seconds."))
                            .arg(url)
                            .arg(TransferTimeoutMs / 1000));
    } else if (reader.headersComplete() && reader.statusCode() != 200) {
        // The reply's own status line, whatever its version and words.
        ui::showMessage(reader.statusLine());
    } else if (reader.statusCode() == 200 && reader.complete()) {
        result = true;
    } else {
        // No reply at all, or a reply that broke off: the file holds no usable body.
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmDownloadDialog", "Could not download %1: %2"))
                .arg(url, state.failure.isEmpty() ? reader.error() : state.failure));
    }

    file.close();
    if (!self) // the window went while the message was shown
        return result;
    ProgressBar1->setVisible(false);
    close();
    return result;
}

bool DownloadFile(QWidget* owner, const QString& url, const QString& fileName)
{
    auto* dialog = new TfrmDownloadDialog(owner);
    dialog->show();
    // Download blocks until the transfer ends, and the dialog deletes itself once closed, so the
    // pointer is not kept.
    return dialog->Download(url, fileName);
}

TfrmDownloadDialog* OpenDownloadDialog(const QWidget* owner)
{
    if (!owner)
        return nullptr;
    // Only visible direct children of owner count; the first one found is returned, or null when
    // there is none.
    for (TfrmDownloadDialog* d : owner->findChildren<TfrmDownloadDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}
