#include "TfrmDownloadDialog.h"

#include "Config.h"
#include "TMainForm.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

TfrmDownloadDialog* frmDownloadDialog = nullptr;

const QByteArray TfrmDownloadDialog::AcceptValue = QByteArrayLiteral("text/html, */*");
const QByteArray TfrmDownloadDialog::UserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

namespace {
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}
} // namespace

TfrmDownloadDialog::TfrmDownloadDialog(QWidget* owner)
    : QDialog(owner)
    , ProgressBar1(new QProgressBar(this))
    , StatusBar1(new QStatusBar(this))
    , HTTP(new QNetworkAccessManager(this))
    , m_panel(new QLabel(this))
{
    setObjectName(QStringLiteral("frmDownloadDialog"));
    setWindowTitle(Translate(QStringLiteral("Downloading...")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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
    if (frmDownloadDialog == this)
        frmDownloadDialog = nullptr;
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
    if (frmDownloadDialog == this)
        frmDownloadDialog = nullptr;
}

void TfrmDownloadDialog::disconnectHTTP()
{
    if (m_transfer) {
        m_transfer->cancelled = true;
        m_transfer->loop->quit();
        m_transfer = nullptr;
    }
    if (m_reply) {
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void TfrmDownloadDialog::HTTPWorkBegin(qint64 total)
{
    m_maximum = total > 0 ? total : 0;
    ProgressBar1->setValue(0);
    ProgressBar1->setRange(0, m_maximum > 0 ? clampToInt(m_maximum) : 100);
    if (m_maximum > 0)
        m_panel->setText(Translate(QStringLiteral("Transfering: ")) + QString::number(m_maximum));
}

void TfrmDownloadDialog::HTTPWork(qint64 count)
{
    if (m_maximum <= 0) {
        m_panel->setText(QString::number(count) + Translate(QStringLiteral(" bytes.")));
        return;
    }
    m_panel->setText(QString::number(count) + Translate(QStringLiteral(" bytes of "))
        + QString::number(m_maximum) + Translate(QStringLiteral(" bytes.")));
    ProgressBar1->setValue(clampToInt(count));
}

void TfrmDownloadDialog::HTTPWorkEnd()
{
    m_panel->setText(Translate(QStringLiteral("Done")));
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The window stays open behind the error box until the user closes it.
        const QString why = file.errorString();
        ProgressBar1->setVisible(false);
        throw EFCreateError(Translate(QStringLiteral("Cannot create file \"%1\". %2"))
                                .arg(QDir::toNativeSeparators(fileName), why));
    }

    const QUrl target(url);
    QNetworkRequest request(target);
    request.setRawHeader("Accept", AcceptValue);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(UserAgent));
    // A redirect is an answer other than 200: its status line is shown, nothing followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QEventLoop loop;
    Transfer state;
    state.loop = &loop;
    m_transfer = &state;
    QPointer<TfrmDownloadDialog> self(this);
    qint64 written = 0;

    // A transfer that receives nothing for a while ends by itself.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(TransferTimeoutMs);

    HTTPStatus(Translate(QStringLiteral("Resolving hostname ")) + target.host() + QStringLiteral("."));
    QNetworkReply* reply = HTTP->get(request);
    m_reply = reply;
    connect(&idle, &QTimer::timeout, &loop, [&] {
        state.timedOut = true;
        if (self && m_reply)
            m_reply->abort();
    });
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, &idle, target] {
        idle.start();
        HTTPStatus(Translate(QStringLiteral("Connecting to ")) + target.host() + QStringLiteral("."));
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, &idle] {
        idle.start();
        HTTPStatus(Translate(QStringLiteral("Connected.")));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, &idle, &written, &file] {
        idle.start();
        // Headers that arrive anew start the body anew.
        written = 0;
        file.resize(0);
        file.seek(0);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        HTTPWorkBegin(length.isValid() ? length.toLongLong() : 0);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, &idle, &written, &file, &state] {
        idle.start();
        const QByteArray data = reply->readAll();
        if (file.write(data) != data.size()) {
            state.writeError = file.errorString();
            QObject::disconnect(reply, &QNetworkReply::readyRead, this, nullptr);
            reply->abort();
            return;
        }
        written += data.size();
        HTTPWork(written);
    });
    connect(reply, &QNetworkReply::finished, this, [this] { HTTPWorkEnd(); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    loop.exec();

    // Closed by the user (or the window went with its owner): the window is freed or about
    // to be, so nothing of it is touched any more.
    if (state.cancelled || !self) {
        file.close();
        return false;
    }
    m_transfer = nullptr;
    if (!reply->isFinished()) {
        // The application is ending: leave quietly.
        disconnectHTTP();
        file.close();
        close();
        return false;
    }

    bool result = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (state.writeError.isEmpty() && !file.flush())
        state.writeError = file.errorString();
    if (!state.writeError.isEmpty()) {
        ui::showMessage(Translate(QStringLiteral("Cannot write file \"%1\". %2"))
                            .arg(QDir::toNativeSeparators(fileName), state.writeError));
    } else if (state.timedOut) {
        ui::showMessage(
            Translate(QStringLiteral("Could not download %1: the site did not answer within %2 seconds."))
                .arg(url)
                .arg(TransferTimeoutMs / 1000));
    } else if (status != 0 && status != 200) {
        const QString version = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool()
            ? QStringLiteral("HTTP/2")
            : QStringLiteral("HTTP/1.1");
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        ui::showMessage(version + QLatin1Char(' ') + QString::number(status)
            + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
    } else if (status == 200 && reply->error() == QNetworkReply::NoError) {
        result = true;
    } else {
        // No reply at all, or a reply that broke off: the file holds no usable body.
        ui::showMessage(
            Translate(QStringLiteral("Could not download %1: %2")).arg(url, reply->errorString()));
    }

    file.close();
    if (!self) // the window went while the message was shown
        return result;
    m_reply = nullptr;
    reply->deleteLater();
    ProgressBar1->setVisible(false);
    close();
    return result;
}

bool DownloadFile(const QString& url, const QString& fileName)
{
    frmDownloadDialog = new TfrmDownloadDialog(MainForm);
    frmDownloadDialog->show();
    return frmDownloadDialog->Download(url, fileName);
}
