// The version check and the download window, against a small HTTP server on loopback
// that stands in for the maker's download site.
#include "ClientFixture.h"
#include "FindChild.h"
#include "ScopedEnv.h"
#include "ScopedFormatSettings.h"
#include "TestSupport.h"

#include "Config.h"
#include "FormatSettings.h"
#include "TMainForm.h"
#include "TfrmDownloadDialog.h"
#include "VersionCheck.h"
#include "errors/Exceptions.h"
#include "shell/Shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace clienttest;

namespace {

// Answers every request with the prepared bytes; closes the connection afterwards unless
// the answer is to stall (a slow site).
class LoopbackSite {
public:
    LoopbackSite()
    {
        // Listening on loopback without a port lets the system choose a free one, which site()
        // reads back.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Each connection gets its own heap buffer, deleted when the socket is destroyed,
                // because a request's headers may arrive over several reads.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // A request counts as complete at the blank line ending its headers; only GET
                    // requests are expected, so no body is read.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests.append(*buffer);
                    buffer->clear();
                    // The whole answer is written at once; with stall set the connection stays
                    // open, so a client expecting more bytes keeps waiting.
                    s->write(answer);
                    if (!stall)
                        s->disconnectFromHost();
                });
            }
        });
    }
    QString site() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    QByteArray answer;
    bool stall = false;
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
};

QByteArray ok(const QByteArray& body)
{
    // The length is counted from the body, so the empty body used below sends "Content-Length: 0"
    // and nothing after the blank line.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

using testsupport::readFile;

int openDownloadWindows()
{
    // Counts every live download window, visible or not, so a window that is hidden but not yet
    // deleted still counts.
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<TfrmDownloadDialog*>(w) ? 1 : 0;
    return n;
}

const QString offer = "Rodava version %1 is now available. Would you like to update now?";
const QString upToDate = "Your version is up to date.";

} // namespace

class ClientVersionCheck : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Set after the base setup and before the main form is created, so every address the
        // client builds points at the loopback site.
        downloadSite.emplace("KESTROVA_DOWNLOAD_SITE", site.site().toUtf8());
        // Each URL the client asks the shell to open is recorded and reported as opened, so tests
        // can check what would have been launched.
        shell::setOpenHook([this](const shell::OpenRequest& r) {
            opened.append(r.url.toString());
            return true;
        });
        writeLocalSettings("[Options]\r\nShowTips=0\r\n");
        createMainForm();
        mainForm->show();
    }
    void TearDown() override
    {
        // Deferred deletions of the download window happen here at the latest.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No test may leave a download window behind, neither as a widget nor as the one the main
        // form reports.
        EXPECT_EQ(openDownloadWindows(), 0);
        EXPECT_EQ(OpenDownloadDialog(mainForm), nullptr);
        shell::setOpenHook(nullptr);
        // Undone in reverse order of SetUp, before the base teardown runs.
        downloadSite.reset();
        ClientTest::TearDown();
    }
    QString versionFile() const { return config->DataFolder + "versions.ini"; }

    LoopbackSite site;
    // Kept optional so that it can be created after the base setup and released before the base
    // teardown.
    std::optional<testsupport::ScopedEnv> downloadSite;
    QStringList opened;
};

TEST_F(ClientVersionCheck, AddressesUseTheDownloadSite)
{
    EXPECT_EQ(VersionFileURL(), "http://" + site.site() + "/download/versions.ini");
    EXPECT_EQ(InstallerURL(), "http://" + site.site() + "/download/zqsetup.exe");
    // With the variable removed the built-in addresses apply; the version file's address carries
    // an explicit port 80 and the installer's does not.
    downloadSite->set(std::nullopt);
    EXPECT_EQ(VersionFileURL(), "http://www.velmora.com:80/download/versions.ini");
    EXPECT_EQ(InstallerURL(), "http://www.velmora.com/download/zqsetup.exe");
}

// What the site answers, and what the member is told; the offer is declined.
TEST_F(ClientVersionCheck, ComparesThePublishedVersionWithItsOwn)
{
    struct Case {
        const char* name;
        QByteArray answer;
        QString box; // the one box expected
        bool downloaded; // the body is in the version file
    };
    // The not-found body is a well-formed version file, so only the status line keeps it from
    // being used.
    const QByteArray notFoundBody = "[Kestrova]\r\nVersion=9\r\n";
    // Section and key names match regardless of case and the value is trimmed ("version= 2.5 "
    // gives 2.5); values compare as numbers, so 1.0 equals 1.000; other statuses and redirects are
    // reported by their status line and never followed; the chunked body is not compared with the
    // file because its raw bytes still contain the chunk sizes.
    const Case cases[] = {
        { "newer", ok("[Kestrova]\r\nVersion=1.001\r\n"), offer.arg("1.001"), true },
        { "much newer, other sections", ok("[Derizo]\r\nVersion=7\r\n[kestrova]\r\nversion= 2.5 \r\n"),
            offer.arg("2.5"), true },
        { "same, short", ok("[Kestrova]\r\nVersion=1.0\r\n"), upToDate, true },
        { "same", ok("[Kestrova]\r\nVersion=1.000\r\n"), upToDate, true },
        { "older", ok("[Kestrova]\r\nVersion=0.9\r\n"), upToDate, true },
        { "no section", ok("[Other]\r\nVersion=5\r\n"), upToDate, true },
        { "garbled", ok(QByteArray("\x01\xff\xfe<html>\0\r\n=\r\n[", 17)), upToDate, true },
        { "empty", ok(""), upToDate, true },
        { "no length, connection closed", "HTTP/1.0 200 OK\r\n\r\n[Kestrova]\r\nVersion=1.2\r\n",
            offer.arg("1.2"), true },
        { "missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 22\r\n\r\n" + notFoundBody,
            "HTTP/1.1 404 Not Found", false },
        { "server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 500 Internal Server Error", false },
        { "older server", "HTTP/1.0 404 Not Found\r\n\r\n", "HTTP/1.0 404 Not Found", false },
        { "own words", "HTTP/1.1 503 Closed For Lunch\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 503 Closed For Lunch", false },
        { "in chunks",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "c\r\n[Kestrova]\r\n\r\n0d\r\nVersion=1.5\r\n\r\n0\r\n\r\n",
            offer.arg("1.5"), false },
        { "moved",
            "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:9/v.ini\r\nContent-Length: "
            "0\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently", false },
        { "found elsewhere",
            "HTTP/1.1 302 Found\r\nLocation: /download/other.ini\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 302 Found", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.answer = c.answer;
        site.requests.clear();
        boxes->clear();
        // Declining keeps the client open and nothing is handed to the shell.
        boxes->setAnswer(ui::mrNo);
        mainForm->CheckforNewVersion1Click();

        ASSERT_EQ(boxes->texts(), QStringList { c.box });
        const ui::MessageRequest& box = boxes->boxes().first();
        // An offer is a Confirmation with Yes and No and no icon.
        if (c.box.startsWith("Rodava")) {
            EXPECT_EQ(box.title, "Confirmation");
            EXPECT_EQ(box.buttons, ui::btYes | ui::btNo);
            EXPECT_EQ(box.icon, ui::Icon::None);
        }
        // Exactly one request per check, so a redirect is never followed.
        ASSERT_EQ(site.requests.size(), 1);
        const QByteArray request = site.requests.first();
        EXPECT_TRUE(request.startsWith("GET /download/versions.ini HTTP/1.1\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nAccept: text/html, */*\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
        if (c.downloaded) {
            // The saved file holds exactly the bytes after the first blank line of the answer.
            EXPECT_EQ(readFile(versionFile()), c.answer.mid(c.answer.indexOf("\r\n\r\n") + 4));
        }
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(mainForm->isVisible());
        EXPECT_EQ(OpenDownloadDialog(mainForm), nullptr);
    }
}

TEST_F(ClientVersionCheck, AcceptingTheOfferOpensTheInstallerAndClosesTheClient)
{
    site.answer = ok("[Kestrova]\r\nVersion=1.001\r\n");
    // Accepting hands the installer's address to the shell and hides the main form.
    boxes->setAnswer(ui::mrYes);
    child<QAction>(mainForm, "CheckforNewVersion1")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList { offer.arg("1.001") });
    EXPECT_EQ(opened, QStringList { "http://" + site.site() + "/download/zqsetup.exe" });
    EXPECT_FALSE(mainForm->isVisible());
}

// The offer shows the version in the member's notation; the file keeps the point.
TEST_F(ClientVersionCheck, VersionFileUsesAPointWhateverTheLocale)
{
    // With a comma as decimal separator the offer shows "1,5", while the file is still parsed with
    // a point; a comma value, letters or an empty value throw EConvertError out of the click and
    // show no box.
    testsupport::ScopedFormatSettings comma(u',');
    boxes->setAnswer(ui::mrNo);
    site.answer = ok("[Kestrova]\r\nVersion=1.5\r\n");
    mainForm->CheckforNewVersion1Click();
    EXPECT_EQ(boxes->texts(), QStringList { offer.arg("1,5") });

    // A value that is no number with a point ends the check with a conversion error.
    for (const QByteArray& value : { QByteArray("1,5"), QByteArray("abc"), QByteArray("") }) {
        SCOPED_TRACE(value.constData());
        boxes->clear();
        site.answer = ok("[Kestrova]\r\nVersion=" + value + "\r\n");
        EXPECT_THROW(mainForm->CheckforNewVersion1Click(), EConvertError);
        EXPECT_TRUE(boxes->texts().isEmpty());
    }
}

// No complete answer: the member is told what went wrong, and the file is not read.
TEST_F(ClientVersionCheck, TransferWithoutACompleteReplyIsReported)
{
    // A free port with nothing listening makes the connect fail; the message starts with the full
    // address it tried.
    const QString closedSite = QStringLiteral("127.0.0.1:%1").arg(testsupport::freePort());
    downloadSite->set(closedSite.toUtf8());
    mainForm->CheckforNewVersion1Click();
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts().first().startsWith(
        "Could not download http://" + closedSite + "/download/versions.ini: "))
        << boxes->texts().first().toStdString();

    // The connection breaks in the middle of the body.
    downloadSite->set(site.site().toUtf8());
    boxes->clear();
    // The answer promises 100 bytes but sends fewer before the site closes the connection, which
    // is reported as a failed download.
    site.answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[Kestrova]\r\nVersion=9\r\n";
    mainForm->CheckforNewVersion1Click();
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts().first().startsWith("Could not download "))
        << boxes->texts().first().toStdString();
}

TEST_F(ClientVersionCheck, VersionFileThatCannotBeCreatedEndsTheCheck)
{
    // A folder where the file belongs makes its creation fail with EFCreateError before any
    // request is sent.
    ASSERT_TRUE(QDir().mkpath(versionFile())); // a folder in its place
    site.answer = ok("[Kestrova]\r\nVersion=9\r\n");
    EXPECT_THROW(mainForm->CheckforNewVersion1Click(), EFCreateError);
    EXPECT_TRUE(site.requests.isEmpty());
    EXPECT_TRUE(boxes->texts().isEmpty());
    // The window stays open behind the error box until the user closes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TfrmDownloadDialog* open = OpenDownloadDialog(mainForm);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isVisible());
    EXPECT_FALSE(child<QProgressBar>(open, "ProgressBar1")->isVisible());
    // Closed here so that TearDown's checks find no window left.
    open->close();
}

// A slow site: the window shows the progress, is not modal, lets other events through and
// can be closed, which ends the check without a message.
TEST_F(ClientVersionCheck, SlowSiteShowsProgressAndTheWindowCanBeClosed)
{
    struct Case {
        const char* name;
        QByteArray answer;
        QString panel;
        int position;
        int maximum;
    };
    // Without a length the bar keeps position 0 and maximum 100, and the panel shows only the byte
    // count.
    const Case cases[] = {
        { "with length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x'),
            "40 bytes of 100 bytes.", 40, 100 },
        { "without length", "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(5, 'x'), "5 bytes.", 0, 100 },
    };
    // The site never closes, so the download cannot finish until the window is closed.
    site.stall = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.answer = c.answer;
        site.requests.clear();
        bool seen = false;
        int ticks = 0;
        // The timer fires while the check call below is still running, since that call returns
        // only after the window closes.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmDownloadDialog* d = OpenDownloadDialog(mainForm);
            if (!d)
                return;
            // After 1000 ticks, about 10 seconds at 10 ms, the window is closed anyway so the call
            // returns, and seen stays false.
            if (d->panelText() == c.panel || ++ticks > 1000) {
                poll.stop();
                seen = d->panelText() == c.panel;
                EXPECT_EQ(d->windowTitle(), "Downloading...");
                EXPECT_EQ(d->objectName(), "frmDownloadDialog");
                EXPECT_FALSE(d->isModal());
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
                EXPECT_TRUE(child<QProgressBar>(d, "ProgressBar1")->isVisible());
                EXPECT_EQ(child<QProgressBar>(d, "ProgressBar1")->value(), c.position);
                EXPECT_EQ(child<QProgressBar>(d, "ProgressBar1")->maximum(), c.maximum);
                // The command again while the download runs starts no second one.
                mainForm->CheckforNewVersion1Click();
                d->close();
            }
        });
        poll.start(10);
        mainForm->CheckforNewVersion1Click();
        EXPECT_TRUE(seen) << "the window never showed " << c.panel.toStdString();
        EXPECT_TRUE(boxes->texts().isEmpty()) << boxes->texts().join('|').toStdString();
        // One request only: the call made from inside the timer started no second download.
        EXPECT_EQ(site.requests.size(), 1);
        EXPECT_EQ(OpenDownloadDialog(mainForm), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Once deferred deletions run, the closed window no longer exists.
        EXPECT_EQ(openDownloadWindows(), 0);
    }
}
