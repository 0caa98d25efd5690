#pragma once
// TfrmDownloadDialog: the small "Downloading..." window in which the client fetches a file
// over HTTP. It is shown without being modal; Download runs the transfer inside a local
// event loop, so the windows stay responsive, and reports progress in its status bar.
// Closing the window by its close box cancels the transfer and frees the window.
#include <QDialog>

class QEventLoop;
class QLabel;
class QTcpSocket;
class QProgressBar;
class QStatusBar;

class TfrmDownloadDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDownloadDialog(QWidget* owner = nullptr);
    ~TfrmDownloadDialog() override;

    // Fetches url with a GET request into fileName (created anew). True when the server
    // answered 200 and the whole body has been written. Any other status shows the reply's
    // status line; a transfer that fails without a complete reply shows what went wrong.
    // The window closes (and frees itself) when the transfer ends; when the user closes it
    // first, the result is false and nothing is shown. A file that cannot be created throws
    // EFCreateError and leaves the window open, behind the error box, for the user to close.
    // Redirects are not followed: their status line is shown like any other.
    bool Download(const QString& url, const QString& fileName);

    // The text of the status bar's one panel.
    QString panelText() const;

    // The HTTP client: a plain HTTP/1.1 GET over one connection, so that the reply's own
    // status line can be shown.
    QTcpSocket* HTTP = nullptr;

    // The request headers every download sends.
    static const QByteArray AcceptValue;
    static const QByteArray UserAgent;
    // A transfer that receives nothing for this long ends as a failure.
    static constexpr int TransferTimeoutMs = 30000;

    // Progress handlers: the expected total (0 when unknown), the bytes received so far,
    // the end of the transfer and the connection's state in words.
    void HTTPWorkBegin(qint64 total);
    void HTTPWork(qint64 count);
    void HTTPWorkEnd();
    void HTTPStatus(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    // Stops the running transfer without any of its signals reaching this window.
    void disconnectHTTP();

    // What one transfer left behind; it lives on the stack of Download, because the window
    // may be freed while the transfer runs.
    struct Transfer {
        QEventLoop* loop = nullptr;
        bool cancelled = false;
        bool timedOut = false;
        QString writeError;
        QString failure; // why the transfer ended without a complete reply
    };

    // Widgets; each has its name as objectName.
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* m_panel = nullptr;
    qint64 m_maximum = 0;
    Transfer* m_transfer = nullptr;
};

// Creates the download window (owned by owner), shows it without making it modal and
// returns the result of its Download(url, fileName).
bool DownloadFile(QWidget* owner, const QString& url, const QString& fileName);
// The download window of owner that is open now (shown, not yet closed), or null.
TfrmDownloadDialog* OpenDownloadDialog(const QWidget* owner);
