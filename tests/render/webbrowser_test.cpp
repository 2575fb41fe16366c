// The browser pane in a real window: documents handed over as bytes, their charset,
// their size, what they may reach, the keys they keep, and recovery from dead or
// stuck pages.

#include "webbrowser.h"

#include "consoleline.h"
#include "documentserver.h"
#include "exceptions.h"
#include "idleconnections.h"
#include "pagescript.h"
#include "scriptdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

using tess::ScriptDialog;
using tess::TWebBrowser;
using tess::test::evaluate;
using tess::test::IdleConnections;

namespace {

// An upper bound for waits that end as soon as their condition holds, so a generous value costs
// time mainly when a load fails.
constexpr int loadTimeoutMs = 30000;

// Stands in for the main window: it sees the keys that travel up from the pane.
class Host : public QWidget
{
public:
    // The browser is a child widget and dies with the host, so the pointer must not be used after
    // that. Its geometry fills the window, which lets clickPage() rely on a fixed point lying on
    // the page.
    Host()
    {
        resize(800, 600);
        browser = new TWebBrowser(this);
        browser->setGeometry(0, 0, 800, 600);
        // A page slow to answer on a loaded machine keeps its process; the tests of the
        // limit set their own.
        browser->setUnresponsiveMs(10000);
    }

    TWebBrowser *browser;
    // Unmodified keys in order of arrival, one entry per press event, so a key delivered twice
    // shows up as a count of 2.
    QList<int> keys;

protected:
    // Qt passes a key event that a child widget ignores on to its parent, which is how a key the
    // page leaves unused gets here. Keys with a modifier are accepted as well but stay out of the
    // list.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() == Qt::NoModifier)
            keys.append(event->key());
        event->accept();
    }
};

// The tests hold no pointer to a script's box, so it is looked up among the top-level windows. The
// visibility test skips a box that is answered but not yet deleted. Null means that none is open
// right now, which the polling timers take as nothing to do.
ScriptDialog *openScriptDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<ScriptDialog *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Returns true once loadFinished(true) has arrived and false when the time runs out. The wait has
// to process events, so timers that answer script dialogs keep firing while a render is under way.
bool render(TWebBrowser *browser, const QByteArray &bytes, const QByteArray &charset = "utf-8",
            int timeoutMs = loadTimeoutMs)
{
    // A page that the render cut short may still report its own failed end first.
    bool succeeded = false;
    // Connected before loadDocument() so that an early signal is not missed. The results are or-ed
    // together, so a failure reported after a success does not undo it.
    const auto connection =
        QObject::connect(browser, &TWebBrowser::loadFinished, browser, [&](bool ok) { succeeded = succeeded || ok; });
    browser->loadDocument(bytes, charset);
    const bool finished = tess::test::waitUntil([&] { return succeeded; }, timeoutMs);
    // The lambda writes to a local of this function while the browser lives on. Left connected,
    // the next loadFinished would write to a variable that no longer exists.
    QObject::disconnect(connection);
    return finished;
}

// The assertions hold the caller to a charset that Qt knows and to text which that charset can
// represent. Without the second rule a row would compare against characters already lost here.
QByteArray encode(const QString &text, const char *charset)
{
    QStringEncoder encoder(charset);
    Q_ASSERT(encoder.isValid());
    QByteArray bytes = encoder(text);
    Q_ASSERT(!encoder.hasError());
    return bytes;
}

// Serves one script over plain http on the loopback interface.
class ScriptServer : public QTcpServer
{
public:
    explicit ScriptServer(QByteArray script)
        : m_script(std::move(script))
    {
        // The same script goes out whatever path is asked for, so a page may use any file name in
        // its address. Using the socket as context ties the inner handlers to its lifetime.
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, hence the loop until
            // nextPendingConnection() gives null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(m_script.size()) + "\r\n\r\n" + m_script);
                    // disconnectFromHost() closes after the pending bytes are written, so the
                    // script arrives whole. The close also keeps the promise made by the
                    // Connection header.
                    socket->disconnectFromHost();
                });
                // Sockets are children of the server and would otherwise pile up until it is
                // destroyed. The deletion is deferred because the signal comes from the very
                // object being deleted.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_script;
};

} // namespace

// Qt Test runs the private slots in the order of declaration: initTestCase() once, then init() and
// cleanup() around each test, and again around each data row. A slot ending in _data supplies the
// rows for the test of the same name. So a row starts with a fresh Host, while m_bin and m_opened
// last for the whole run.
class WebBrowserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void scriptWritesIntoTheDom();
    void textDecodesInTheCodePageOfItsBytes_data();
    void textDecodesInTheCodePageOfItsBytes();
    void emptyDocumentReplacesThePage();
    void largeDocumentRendersWhole();
    void renderBeforeFirstNavigationFinished();
    void secondRenderReplacesFirst();
    void pageCannotReadLocalFiles();
    void pageLoadsHttpScripts();
    void unusedKeysReachTheHostOnce_data();
    void unusedKeysReachTheHostOnce();
    void scriptDialogsAreModalOverTheWindow();
    void dialogsStopOnceTheBoxIsTicked();
    void killedRenderProcessRecoversAtNextRender();
    void answeringPageKeepsItsRenderProcess();
    void endlessScriptDoesNotStopNextRender_data();
    void endlessScriptDoesNotStopNextRender();
    void rendersWhileIdleConnectionsAreHeld();
    void storageWorksWithinAndAcrossRenders();
    void everyRenderHasTheSameAddressWithTheNewText();
    void pageLoadsTheFilesBesideItsDocument_data();
    void pageLoadsTheFilesBesideItsDocument();
    void windowNameIsClearedBetweenRenders();
    void consoleMessagesGoToStderrAndErrorsAreCounted();
    void errorsNameTheirSource_data();
    void errorsNameTheirSource();
    void invalidAddressRaises();
    void pageStartsNoOtherProgram_data();
    void pageStartsNoOtherProgram();
    void pageLoadsNoBuiltInResources();
    void stoppedUnloadQuestionLetsTheNextDocumentIn();
    void longScriptBoxFitsTheScreen_data();
    void longScriptBoxFitsTheScreen();
    void rendersDuringAReconnectingFlood();

private:
    // Gives the page the focus and waits until its scripts hear keys.
    bool focusPage();
    // Gives the page a click or a key as real input arrives.
    void clickPage();
    void pressKeyInPage(Qt::Key key);

    // Holds the opener script and is deleted with its contents when the fixture goes, so the
    // script stays available to the last test.
    QTemporaryDir m_bin;
    // Path of the file the opener appends to. The file comes into being when something is opened,
    // so its mere existence is the evidence.
    QString m_opened;
    // Made in init() and reset in cleanup(). browser(), page() and bodyText() reach through it and
    // are valid only between the two.
    std::unique_ptr<Host> m_host;
    TWebBrowser *browser() const { return m_host->browser; }
    QWebEnginePage *page() const { return m_host->browser->page(); }
    // A document that is still loading may have no body yet, and reading its textContent would
    // throw. Asking for the body first lets tests poll this during a load.
    QString bodyText() const
    {
        return evaluate(page(), QStringLiteral("document.body ? document.body.textContent : null")).toString();
    }
};

void WebBrowserTest::initTestCase()
{
    // A desktop opener of our own comes first in the path, and records what it is asked
    // to open.
    QVERIFY(m_bin.isValid());
    m_opened = m_bin.filePath(QStringLiteral("opened"));
    QFile opener(m_bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // The script appends its arguments as one line. The single quotes keep a path with spaces
    // together as one word for the shell.
    opener.write("#!/bin/sh\necho \"$*\" >> '" + m_opened.toLocal8Bit() + "'\n");
    // Closing writes the buffered script to disk, and Linux refuses to run a file that is still
    // open for writing.
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    // It is the one the desktop services start.
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:opener-works"))));
    // This positive check gives pageStartsNoOtherProgram() its meaning: a missing file proves
    // something there only because opening an address does create it here. The opener runs as a
    // process of its own, hence the polling. Removing the file afterwards puts the evidence back
    // to nothing.
    QTRY_VERIFY(QFile::exists(m_opened));
    QVERIFY(QFile::remove(m_opened));
}

// Leaves an exposed window whose page has loaded about:blank, so a test can render, evaluate
// scripts and take the focus at once. A test of the time before the first load ends needs a Host
// of its own.
void WebBrowserTest::init()
{
    m_host = std::make_unique<Host>();
    QSignalSpy finished(browser(), &TWebBrowser::loadFinished);
    browser()->Navigate(QStringLiteral("about:blank"));
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QVERIFY(finished.wait(loadTimeoutMs));
}

void WebBrowserTest::cleanup()
{
    // Destroying the host here, not when init() replaces it, ends the page with its test and lets
    // the check below look at a program without windows.
    m_host.reset();
    // Every dialog a page opened has been closed with its window.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void WebBrowserTest::scriptWritesIntoTheDom()
{
    // The static text differs from what the script writes, so the comparison shows that the script
    // ran and not merely that the markup was parsed.
    QVERIFY(render(browser(), "<p id=out>static</p><script>"
                              "document.getElementById('out').textContent = 'made ' + 'by script';"
                              "</script>"));
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('out').textContent")),
             QVariant(QStringLiteral("made by script")));
}

void WebBrowserTest::textDecodesInTheCodePageOfItsBytes_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<int>("paddingBytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("characterSet");

    // The texts hold characters that come out differently in a wrong code page. For example ü is
    // the bytes C3 BC in UTF-8, which windows-1252 reads as the two characters Ã and ¼.
    const QString western = QStringLiteral(u"Grüße, naïve café – 50 € ½");
    const QString chinese = QStringLiteral(u"中文测试：汉字显示正常");
    const QString mixed = QStringLiteral(u"Grüße 中文 ✓");
    struct Page
    {
        const char *name;
        QByteArray charset;
        QString text;
        // The spelling that document.characterSet reports, which can differ from the name handed
        // over: gbk comes back as GBK, while windows-1252 stays in lower case. The field after it
        // is a wrong charset for the contradicting meta tag.
        QString canonical;
        QString other;
    };
    const Page pages[] = {
        {"utf-8", "utf-8", mixed, QStringLiteral("UTF-8"), QStringLiteral("windows-1252")},
        {"1252", "windows-1252", western, QStringLiteral("windows-1252"), QStringLiteral("utf-8")},
        {"936", "gbk", chinese, QStringLiteral("GBK"), QStringLiteral("windows-1252")},
    };
    // Four rows for each of three pages, 12 in all. Within a page the expected text and character
    // set stay the same in the four rows, since the charset handed over with the bytes has to win
    // over a meta tag and over guessing.
    for (const Page &p : pages) {
        QTest::addRow("%s no meta", p.name) << p.charset << QString() << 0 << p.text << p.canonical;
        QTest::addRow("%s matching meta", p.name)
            << p.charset << QString::fromLatin1(p.charset) << 0 << p.text << p.canonical;
        QTest::addRow("%s contradicting meta", p.name) << p.charset << p.other << 0 << p.text << p.canonical;
        // The engine guesses from the start of the bytes only.
        QTest::addRow("%s after 70 KB of ASCII", p.name)
            << p.charset << QString() << 70 * 1024 << p.text << p.canonical;
    }
}

void WebBrowserTest::textDecodesInTheCodePageOfItsBytes()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, meta);
    QFETCH(int, paddingBytes);
    QFETCH(QString, text);
    QFETCH(QString, characterSet);

    QString html;
    // An empty value stands for a page without the tag, which is not the same as a tag with an
    // empty charset.
    if (!meta.isEmpty())
        html += QStringLiteral("<meta charset=\"%1\">\r\n").arg(meta);
    html += QStringLiteral("<title>t</title>\r\n<pre id=pad>") + QString(paddingBytes, u'x') +
            QStringLiteral("</pre>\r\n<p id=text>") + text + QStringLiteral("</p>\r\n");
    // The whole page is encoded in the row's charset, meta tag included, so a contradicting tag
    // really does misdescribe the bytes around it.
    QVERIFY(render(browser(), encode(html, charset.constData()), charset));

    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('text').textContent")), QVariant(text));
    QCOMPARE(evaluate(page(), QStringLiteral("document.characterSet")), QVariant(characterSet));
}

void WebBrowserTest::emptyDocumentReplacesThePage()
{
    QVERIFY(render(browser(), "<p>previous page</p>"));
    // No bytes at all must still count as a document: it has to load, report success and push out
    // the earlier page. What remains is the bare html, head and body that an HTML parser makes
    // from empty input.
    QVERIFY(render(browser(), QByteArray()));
    QCOMPARE(evaluate(page(), QStringLiteral("document.documentElement.outerHTML")),
             QVariant(QStringLiteral("<html><head></head><body></body></html>")));
}

void WebBrowserTest::largeDocumentRendersWhole()
{
    // Well past the size where a data: address stops working.
    QByteArray html = "<!DOCTYPE html><html><body>\r\n";
    // Counts the filler paragraphs; the closing one with the id is the + 1 in the check. The loop
    // tests the size before it appends, so the document ends a little above 3 * 1024 * 1024 =
    // 3145728 bytes.
    int paragraphs = 0;
    while (html.size() < 3 * 1024 * 1024) {
        html += "<p>Paragraph " + QByteArray::number(paragraphs++) + ": some ordinary text to fill the line.</p>\r\n";
    }
    html += "<p id=last>end</p></body></html>\r\n";
    QVERIFY(render(browser(), html));
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementsByTagName('p').length")).toInt(), paragraphs + 1);
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('last').textContent")),
             QVariant(QStringLiteral("end")));
}

void WebBrowserTest::renderBeforeFirstNavigationFinished()
{
    // The host from init() has its first load behind it, so this case needs a new one.
    Host host;
    host.show();
    QSignalSpy finished(host.browser, &TWebBrowser::loadFinished);
    host.browser->Navigate(QStringLiteral("about:blank"));
    // Called with no wait after Navigate(), so the navigation is still under way and the document
    // has to win over it.
    host.browser->loadDocument("<p id=p>early</p>", "utf-8");
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(host.browser->page(), QStringLiteral("document.getElementById('p') ? 1 : 0")).toInt() == 1,
        loadTimeoutMs);
    QVERIFY(!finished.isEmpty());
    // Looks at the last signal alone, because the about:blank load that was cut short may have
    // reported a failure before it.
    QVERIFY(finished.last().at(0).toBool());
}

void WebBrowserTest::secondRenderReplacesFirst()
{
    QSignalSpy finished(browser(), &TWebBrowser::loadFinished);
    browser()->loadDocument("<p>first</p>", "utf-8");
    browser()->loadDocument("<p>second</p>", "utf-8");
    QTRY_VERIFY_WITH_TIMEOUT(bodyText() == QStringLiteral("second"), loadTimeoutMs);
    // Leaves up to two seconds for a late end of the first load. wait() gives false when nothing
    // new comes, so signals caught earlier count too. The text is compared again afterwards to
    // notice a first document that arrives late and takes the place of the second.
    QVERIFY(finished.wait(2000) || !finished.isEmpty());
    QCOMPARE(bodyText(), QStringLiteral("second"));
}

void WebBrowserTest::pageCannotReadLocalFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    // The encoded form has special characters percent-escaped, so the address can be put between
    // quotes in the markup and the script as it is.
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();

    // Each way of reaching the file records what it saw; the secret must never show.
    const QByteArray html =
        "<iframe id=frame src=\"" + url +
        "\"></iframe><script>\n"
        "window.seen = [];\n"
        "function attempt(name, promise) {\n"
        "  return promise.then(t => seen.push(name + ':' + t), e => seen.push(name + ':blocked'));\n"
        "}\n"
        "window.done = Promise.all([\n"
        "  attempt('fetch', fetch('" +
        url +
        "').then(r => r.text())),\n"
        "  attempt('relative', fetch('secret.txt').then(r => r.status)),\n"
        "  attempt('xhr', new Promise((ok, fail) => {\n"
        "    try { const x = new XMLHttpRequest(); x.open('GET', '" +
        url +
        "', false);\n"
        "          x.send(); ok(x.responseText); } catch (e) { fail(e); } })),\n"
        "]).then(() => { window.finished = true; });\n"
        "</script>";
    QVERIFY(render(browser(), html));
    // The requests may still be open when the load ends, so the page's own flag is awaited.
    // attempt() turns a rejection into a ':blocked' entry, so a blocked request does not keep
    // Promise.all from reaching the line that sets it.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(page(), QStringLiteral("window.finished === true")).toBool(), 10000);
    const QString seen = evaluate(page(), QStringLiteral("seen.join(' ')")).toString();
    QVERIFY2(!seen.contains(QStringLiteral("TOP-SECRET")), qPrintable(seen));
    // The two are 'fetch' and 'xhr', which name the file by its full address. The relative request
    // does get an answer, so it settles with a status and is not among them.
    QCOMPARE(seen.count(QStringLiteral(":blocked")), 2);
    // A relative address asks the document's own server, which knows nothing else.
    QVERIFY2(seen.contains(QStringLiteral("relative:404")), qPrintable(seen));

    // The frame shows no readable document of the file.
    const QString frame =
        evaluate(
            page(),
            QStringLiteral(
                "(() => { try { const d = document.getElementById('frame').contentDocument;"
                " return d ? d.documentElement.textContent : 'no access'; } catch (e) { return 'no access'; } })()"))
            .toString();
    QVERIFY2(!frame.contains(QStringLiteral("TOP-SECRET")), qPrintable(frame));

    // The document has the server's origin, not the file's.
    QCOMPARE(evaluate(page(), QStringLiteral("self.origin")),
             QVariant(page()->url().adjusted(QUrl::RemovePath).toString()));
}

void WebBrowserTest::pageLoadsHttpScripts()
{
    ScriptServer server("document.getElementById('out').textContent = 'from http';");
    // With no port given the system picks a free one, which serverPort() then supplies for the
    // page's address. Runs side by side therefore do not collide.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray html =
        "<p id=out>not loaded</p><script src=\"http://127.0.0.1:" + QByteArray::number(server.serverPort()) +
        "/s.js\"></script>";
    // The server and the page share this thread's event loop, which runs while render() waits. A
    // plain script element also holds back the document's load event until it has run, so the text
    // is settled when render() returns.
    QVERIFY(render(browser(), html));
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('out').textContent")),
             QVariant(QStringLiteral("from http")));
}

void WebBrowserTest::unusedKeysReachTheHostOnce_data()
{
    QTest::addColumn<bool>("pageKeepsF5");
    QTest::newRow("page ignores F5") << false;
    QTest::newRow("page cancels F5") << true;
}

void WebBrowserTest::unusedKeysReachTheHostOnce()
{
    QFETCH(bool, pageKeepsF5);
    QVERIFY(render(browser(), QByteArray("<body><script>window.pageF5 = 0;"
                                         "document.addEventListener('keydown', e => {"
                                         "  if (e.key === 'F5') { ++pageF5;") +
                                  (pageKeepsF5 ? "e.preventDefault();" : "") + "} });</script></body>"));
    QVERIFY(focusPage());

    // Sent where real input arrives: the view's focus proxy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    // Keys come back in order: once F4 is here, F5 would have been too.
    QTRY_VERIFY_WITH_TIMEOUT(m_host->keys.contains(Qt::Key_F4), 5000);
    // The page hears F5 once in both rows, and what differs is whether the host gets it
    // afterwards. A count of 2 on either side would mean that a key handed back was sent round
    // again.
    QCOMPARE(evaluate(page(), QStringLiteral("pageF5")).toInt(), 1);
    QCOMPARE(m_host->keys.count(Qt::Key_F5), pageKeepsF5 ? 0 : 1);
    QCOMPARE(m_host->keys.count(Qt::Key_F4), 1);
}

void WebBrowserTest::scriptDialogsAreModalOverTheWindow()
{
    // Copies of what each box showed while it was up. The boxes are answered and gone by the time
    // the checks run, so keeping pointers to them would not do.
    struct Shown
    {
        QString title;
        QString text;
        QWidget *over = nullptr;
        bool offersStop = false;
    };
    QList<Shown> shown;
    bool keyGotThrough = false;
    // alert(), confirm() and prompt() hold up the script that calls them until the box is
    // answered, so render() could not see the load end by itself. The timer fires inside its wait
    // and plays the user.
    QTimer closer;
    // Answers each box as a user would: OK to the alert, Cancel to the first confirm and
    // OK to the second, and types into the prompt.
    connect(&closer, &QTimer::timeout, this, [&] {
        ScriptDialog *box = openScriptDialog();
        if (!box)
            return;
        shown.append({box->windowTitle(), box->message(), box->parentWidget(), box->stopBox() != nullptr});
        // Tried on the first box alone, before it is answered. The key is sent straight to the
        // host, so an empty list shows that the window was shut off and not that the key went
        // elsewhere.
        if (shown.size() == 1) {
            // The window takes no input while a box is up.
            QTest::keyClick(m_host.get(), Qt::Key_F4);
            keyGotThrough = !m_host->keys.isEmpty();
        }
        // Of the boxes here the prompt is the one with a line edit. Its preset text is recorded
        // after a bar before it is overwritten, so the fourth entry reads Name?|x while the page
        // receives 'typed'.
        if (QLineEdit *input = box->input()) {
            shown.last().text += QLatin1Char('|') + input->text();
            input->setText(QStringLiteral("typed"));
            box->accept();
        } else if (box->message() == QStringLiteral("Sure?")) {
            box->reject();
        } else {
            box->accept();
        }
    });
    closer.start(50);
    QVERIFY(render(browser(), "<script>alert('Hello <b>there</b>');"
                              "document.title = [confirm('Sure?'), confirm('Sure now?'), prompt('Name?', 'x')].join();"
                              "</script>"));
    // 'Sure?' was rejected and gives false, 'Sure now?' fell through to the last branch and gives
    // true, and the prompt returns what was typed. join() puts commas between the three.
    QCOMPARE(page()->title(), QStringLiteral("false,true,typed"));
    // One alert, two confirms and one prompt. The list follows the order of the script, so the
    // index tells which box an entry belongs to.
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.at(0).text, QStringLiteral("Hello <b>there</b>"));
    QCOMPARE(shown.at(3).text, QStringLiteral("Name?|x"));
    QVERIFY(!keyGotThrough);
    for (const Shown &s : shown) {
        QCOMPARE(s.title, QStringLiteral("This page says"));
        QCOMPARE(s.over, m_host.get());
    }
    // From the second box of the document on, the user may stop the rest.
    QVERIFY(!shown.at(0).offersStop);
    QVERIFY(shown.at(1).offersStop && shown.at(3).offersStop);
    QCOMPARE(shown.at(1).offersStop ? ScriptDialog::stopText() : QString(),
             QStringLiteral("Don't let this page create more dialogs"));
}

void WebBrowserTest::dialogsStopOnceTheBoxIsTicked()
{
    int shown = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        ScriptDialog *box = openScriptDialog();
        if (!box)
            return;
        ++shown;
        // The first box of a document has no such check box, so the first alert is just accepted
        // and the tick happens on the second.
        if (QCheckBox *stop = box->stopBox())
            stop->setChecked(true);
        box->accept();
    });
    closer.start(20);
    QVERIFY(render(browser(), "<script>let n = 0; for (let i = 0; i < 50; ++i) { alert('again'); ++n; }"
                              "document.title = n + ',' + String(confirm('c')) + ',' + String(prompt('p', 'x'));"
                              "</script>"));
    // After the tick on the second alert the remaining 48 return at once without a box, so the
    // loop still counts to 50. The confirm then answers false and the prompt null, as if both had
    // been cancelled.
    QCOMPARE(page()->title(), QStringLiteral("50,false,null"));
    QCOMPARE(shown, 2);

    // The next document may show dialogs again.
    QVERIFY(render(browser(), "<script>alert('new page');</script>"));
    // From 2 to 3: the stop belongs to the document it was ticked in, and the next one starts
    // afresh.
    QCOMPARE(shown, 3);
}

void WebBrowserTest::killedRenderProcessRecoversAtNextRender()
{
    QVERIFY(render(browser(), "<p>before</p>"));
    // Kept to compare with the process that serves the page after the kill.
    const qint64 pid = page()->renderProcessPid();
    QVERIFY(pid > 0);
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // SIGKILL cannot be caught, but the engine still needs a moment to notice the death. Waiting
    // for its signal makes sure the next render meets a page already known to be dead.
    QVERIFY(terminated.wait(10000));

    QVERIFY(render(browser(), "<p>after</p>"));
    QCOMPARE(bodyText(), QStringLiteral("after"));
    // A different process id shows that the page came back in a new process and that the kill did
    // hit the one it had.
    QVERIFY(page()->renderProcessPid() != pid);
}

void WebBrowserTest::answeringPageKeepsItsRenderProcess()
{
    // The page is asked whether it still answers while the next document loads; one that
    // answers, or has the next document in place by then, must not lose its process.
    browser()->setUnresponsiveMs(2000);
    // With the limit at 2000 ms the wait further down is 2000 * 3 / 2 = 3000 ms. Host's own 10000
    // ms would stretch it to 15 seconds.
    QVERIFY(render(browser(), "<p>first</p>"));
    const qint64 pid = page()->renderProcessPid();
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    for (const char *text : {"second", "third"})
        QVERIFY(render(browser(), QByteArray("<p>") + text + "</p>"));
    // Past the limit: a probe left running would have ended the process by now.
    QTest::qWait(browser()->unresponsiveMs() * 3 / 2);
    // The signal count and the process id are checked together: the first would show a process
    // that ended, the second a page that moved to another one.
    QCOMPARE(terminated.count(), 0);
    QCOMPARE(page()->renderProcessPid(), pid);
    QCOMPARE(bodyText(), QStringLiteral("third"));
}

void WebBrowserTest::endlessScriptDoesNotStopNextRender_data()
{
    QTest::addColumn<bool>("fromFile");
    // A rendered page shares its process with the next render; a local file's page
    // has one of its own.
    QTest::newRow("rendered page") << false;
    QTest::newRow("file page") << true;
}

void WebBrowserTest::endlessScriptDoesNotStopNextRender()
{
    QFETCH(bool, fromFile);
    // Goes back from Host's 10000 ms to the default limit, so the recovery is tried with the value
    // a browser has when nobody sets one.
    browser()->setUnresponsiveMs(TWebBrowser::DefaultUnresponsiveMs);
    const QByteArray stuck = "<p>stuck</p><script>while (true) {}</script>";
    // Declared outside the branch so that the file still exists while the page loads from it; the
    // directory is deleted when the variable goes out of scope.
    QTemporaryDir dir;
    // The endless script keeps the load from finishing, so the start of the load is what can be
    // waited for. The spy is set before either way of loading begins.
    QSignalSpy started(page(), &QWebEnginePage::loadStarted);
    if (fromFile) {
        QFile file(dir.filePath(QStringLiteral("stuck.html")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stuck) == stuck.size());
        file.close();
        browser()->Navigate(QUrl::fromLocalFile(file.fileName()).toString());
    } else {
        // Not render(), which would sit out its whole timeout waiting for a success that cannot
        // come.
        browser()->loadDocument(stuck, "utf-8");
    }
    QVERIFY(started.wait(10000));
    // Let the script get going; that load never finishes.
    QTest::qWait(1000);

    // Measured for the log and not compared with anything. What bounds the recovery is the timeout
    // of render(), 30000 ms.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(render(browser(), "<p>next</p>"));
    qInfo("F5 took %lld ms", clock.elapsed());
    QCOMPARE(bodyText(), QStringLiteral("next"));
}

void WebBrowserTest::rendersWhileIdleConnectionsAreHeld()
{
    QVERIFY(render(browser(), "<p>first</p>"));
    const quint16 port = quint16(page()->url().port());
    QVERIFY(port > 0);
    // Asks for 64 connections more than DocumentServer::maxConnections, so the limit is passed and
    // not just met. The render below then needs a connection of its own while these are held.
    IdleConnections idle(port, tess::DocumentServer::maxConnections + 64);
    QVERIFY(idle.settle());

    QVERIFY(render(browser(), "<p>still rendering</p>"));
    QCOMPARE(bodyText(), QStringLiteral("still rendering"));
}

void WebBrowserTest::storageWorksWithinAndAcrossRenders()
{
    QVERIFY(render(browser(), "<script>\n"
                              "window.result = (async () => {\n"
                              "  localStorage.setItem('todo', 'milk');\n"
                              "  sessionStorage.setItem('s', '1');\n"
                              "  document.cookie = 'c=2';\n"
                              "  const db = await new Promise((ok, fail) => {\n"
                              "    const r = indexedDB.open('d', 1);\n"
                              "    r.onupgradeneeded = () => r.result.createObjectStore('o');\n"
                              "    r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });\n"
                              "  await new Promise(ok => { const t = db.transaction('o', 'readwrite');\n"
                              "    t.objectStore('o').put('v', 'k'); t.oncomplete = ok; });\n"
                              "  return [localStorage.getItem('todo'), sessionStorage.getItem('s'), document.cookie,\n"
                              "          db.name].join();\n"
                              "})().catch(e => 'failed: ' + e);\n"
                              "</script>"));
    // A promise cannot be read from outside, so each poll hangs a then() on it and sets `done` to
    // 0 until the result is in; from then on `done` is a string and stays one. The catch in the
    // page turns a failure into a string too, so the wait ends and the comparison shows the
    // reason.
    QTRY_VERIFY(evaluate(page(), QStringLiteral("window.done = window.done || (result.then(v => window.done = v), 0); "
                                                "typeof window.done === 'string'"))
                    .toBool());
    QCOMPARE(evaluate(page(), QStringLiteral("window.done")), QVariant(QStringLiteral("milk,1,c=2,d")));

    // The next render is a new document of the same origin.
    QVERIFY(render(browser(), "<p>second</p>"));
    // Stored items go by origin, port included. Finding 'milk' again therefore shows that the
    // second render was served from the same origin as the first.
    QCOMPARE(evaluate(page(), QStringLiteral("[localStorage.getItem('todo'), document.cookie].join()")),
             QVariant(QStringLiteral("milk,c=2")));
}

void WebBrowserTest::everyRenderHasTheSameAddressWithTheNewText()
{
    QVERIFY(render(browser(), "<p>first</p>"));
    const QUrl first = page()->url();
    const QVariant href = evaluate(page(), QStringLiteral("location.href"));
    QVERIFY(render(browser(), "<p>second!</p>"));
    QCOMPARE(page()->url(), first);
    QCOMPARE(evaluate(page(), QStringLiteral("location.href")), href);
    QCOMPARE(bodyText(), QStringLiteral("second!"));
    // Has the page itself fetch the address and gives back status and body in one string, such as
    // 200:<p>second!</p>. The fetch goes on after evaluate() returns, so its result is left in a
    // window variable and polled.
    const auto fetched = [&](const QUrl &url) {
        QVariant v;
        evaluate(page(), QStringLiteral("fetch('%1').then(async r => window.st = r.status + ':' + await r.text())")
                             .arg(url.toString()));
        // A timeout is not reported here: the value is then invalid or null, the string comes out
        // empty and the caller's comparison fails.
        [[maybe_unused]] const bool answered = tess::test::waitUntil(
            [&] { return (v = evaluate(page(), QStringLiteral("window.st"))).isValid() && !v.isNull(); }, 5000);
        // Cleared so that another call cannot take this answer for its own.
        evaluate(page(), QStringLiteral("window.st = null"));
        return v.toString();
    };
    // Asked again, the address has the new text only, however the page asks.
    QCOMPARE(fetched(first), QStringLiteral("200:<p>second!</p>"));
    // Back has nowhere to go: the earlier documents are gone.
    QVERIFY(!page()->history()->canGoBack());
}

void WebBrowserTest::pageLoadsTheFilesBesideItsDocument_data()
{
    QTest::addColumn<bool>("serve");
    QTest::addColumn<QString>("expected");
    // The numbers come from the files the test writes: 7 is the module's constant, 3 the width of
    // the 3 by 2 image, 41 the answer in the JSON and 5 the result of add(2, 3).
    QTest::newRow("Serve") << true << QStringLiteral("script:app,module:7,style:rgb(255, 0, 0),image:3,json:41,wasm:5");
    // Without the folder the plain script does not run and leaves '-', and the paragraph keeps the
    // default black. The JSON request is answered with its status, 404, while the module, the
    // image and the WebAssembly end in a rejection and read 'failed'.
    QTest::newRow("Don't serve") << false
                                 << QStringLiteral("script:-,module:failed,style:rgb(0, 0, 0),image:failed,json:404,"
                                                   "wasm:failed");
}

void WebBrowserTest::pageLoadsTheFilesBesideItsDocument()
{
    QFETCH(bool, serve);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    // QFile and QImage do not create directories, so both must exist before anything is saved into
    // them.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("js")) && QDir(dir.path()).mkpath(QStringLiteral("img")));
    QVERIFY(image.save(dir.filePath(QStringLiteral("img/dot.png"))));
    // A module exporting add(a, b).
    const QByteArray wasm(
        "\0asm\1\0\0\0\1\7\1\x60\2\x7f\x7f\1\x7f\3\2\1\0\7\7\1\3add\0\0\n\x09\1\7\0\x20\0\x20\1\x6a\x0b", 41);
    // The length of `wasm` is given in full above because its data begins with a null byte, and a
    // constructor that looks for the end would yield an empty array. The file endings matter as
    // well: browsers take a module script and instantiateStreaming() input only with the right
    // media type, so the server has to derive that from the name.
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("js/app.js"), "window.app = 'app';"},
        {QStringLiteral("js/mod.mjs"), "export const seven = 7;"},
        {QStringLiteral("style.css"), "p { color: rgb(255, 0, 0) }"},
        {QStringLiteral("data.json"), "{\"answer\": 41}"},
        {QStringLiteral("add.wasm"), wasm},
    };
    for (const auto &[name, bytes] : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    QStringList asked;
    // Gives the answer from within the signal, with yes or no taken from the row. The folder is
    // passed back as it came, and the list shows afterwards how often and for what the question
    // was put.
    connect(browser(), &TWebBrowser::folderQuestion, this, [&](const QString &folder) {
        asked.append(folder);
        browser()->answerFolder(folder, serve);
    });
    // Set before render(), because the page asks for its files while it is loading.
    browser()->setDocumentFolder(dir.path());
    QVERIFY(render(
        browser(),
        "<link rel=stylesheet href='style.css'><p>styled</p><img id=img src='img/dot.png'>\n"
        "<script src='js/app.js'></script>\n"
        "<script type=module>\n"
        "const settle = p => p.then(v => v, () => 'failed');\n"
        "const image = new Promise((ok, fail) => img.complete ? (img.naturalWidth ? ok(img.naturalWidth) : fail())\n"
        "  : (img.onload = () => ok(img.naturalWidth), img.onerror = fail));\n"
        "Promise.all([settle(import('./js/mod.mjs').then(m => m.seven)),\n"
        "             settle(image),\n"
        "             settle(fetch('data.json').then(r => r.ok ? r.json().then(j => j.answer) : r.status)),\n"
        "             settle(WebAssembly.instantiateStreaming(fetch('add.wasm'))\n"
        "               .then(w => w.instance.exports.add(2, 3)))])\n"
        "  .then(([module, image, json, wasm]) => document.title = ['script:' + (window.app || '-'),\n"
        "    'module:' + module, 'style:' + getComputedStyle(document.querySelector('p')).color,\n"
        "    'image:' + image, 'json:' + json, 'wasm:' + wasm].join());\n"
        "</script>\n"));
    // The load event does not wait for the fetches and imports the script has begun. The title is
    // set once they have settled, and settle() turns a rejection into 'failed', so one missing
    // file does not keep the rest from being reported.
    QVERIFY(
        tess::test::waitUntil([&] { return page()->title().startsWith(QStringLiteral("script:")); }, loadTimeoutMs));
    QCOMPARE(page()->title(), expected);
    // Once, for the folder as it is named on disk.
    QCOMPARE(asked, QStringList{QFileInfo(dir.path()).canonicalFilePath()});
}

void WebBrowserTest::windowNameIsClearedBetweenRenders()
{
    QVERIFY(render(browser(), "<script>window.name = 'left over';</script>"));
    QCOMPARE(evaluate(page(), QStringLiteral("window.name")), QVariant(QStringLiteral("left over")));
    // window.name normally survives a move to another page of the same origin, so it has to be
    // cleared actively. The page stores what it saw while loading, since a name cleared only after
    // that would already have been readable by its scripts.
    QVERIFY(render(browser(), "<script>window.seenName = window.name;</script>"));
    QCOMPARE(evaluate(page(), QStringLiteral("window.seenName")), QVariant(QString()));
}

void WebBrowserTest::consoleMessagesGoToStderrAndErrorsAreCounted()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Writes out whatever is still buffered before the descriptor changes, so that earlier text
    // does not end up in the capture.
    std::fflush(stderr);
    // Keeps the real stderr under a second descriptor, as dup2() is about to close number 2.
    const int savedStderr = ::dup(2);
    QVERIFY(savedStderr >= 0);
    ::dup2(capture.handle(), 2);
    // Runs on every way out of the function, including the early return of a failed QVERIFY, so
    // that later tests write to the real stderr again. The flush comes first and sends the last
    // buffered text to the capture file.
    const auto restore = qScopeGuard([&] {
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
    });

    QSignalSpy counted(browser(), &TWebBrowser::scriptErrorCountChanged);
    QVERIFY(render(browser(),
                   "<p>x</p>\r\n<script>console.log('x'); console.warn('careful\\x1b[31m\\u009b');</script>\r\n"
                   "<script>foo(</script>\r\n"
                   "<script>console.error('bad', 42); undefinedFunction();</script>\r\n"
                   "<script>history.pushState(null, '', '/elsewhere?q#f'); console.log('moved');"
                   " setTimeout(() => { console.log('later'); console.info('y'.repeat(1e6) + 'END'); });"
                   "</script>\r\n"));
    const QByteArray token = page()->url().path().toLatin1().sliced(1);
    // The three are the syntax error, the console.error() call and the undefined function. The
    // warning and the info messages do not count.
    QTRY_COMPARE(browser()->scriptErrorCount(), 3);
    // Passed on once, not for each error.
    QTRY_VERIFY(!counted.isEmpty() && counted.last().at(0).toInt() == 3);
    QCOMPARE(counted.count(), 1);

    // Opens the file a second time by name. Descriptor 2 shares its position with `capture`, so
    // reading through that object would move the place where the next message is written.
    const auto lines = [&] {
        std::fflush(stderr);
        QFile read(capture.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    // The long message comes from a timer, after the scripts of the load have run. Once its cut
    // end is in the file, the lines sent before it can be checked without further waiting.
    QTRY_VERIFY(lines().contains("ReferenceError") && lines().contains("more characters]"));
    // The long message is 10^6 times y plus END, 1000003 characters. The first
    // maxConsoleMessageChars of them are printed, and the number in the notice is the rest.
    const QByteArray seen = lines();
    QVERIFY2(seen.contains("js: info page:2: x\n"), seen);
    // No terminal escapes: control characters arrive spelt out.
    QVERIFY2(seen.contains("js: warning page:2: careful\\x1b[31m\\x9b\n"), seen);
    QVERIFY2(seen.contains("js: error page:3: Uncaught SyntaxError: "), seen);
    QVERIFY2(seen.contains("js: error page:4: bad 42\n"), seen);
    QVERIFY2(seen.contains("js: error page:4: Uncaught ReferenceError: undefinedFunction is not defined\n"), seen);
    // The address moved by the history API is still the document's own.
    QVERIFY2(seen.contains("js: info page:5: moved\n"), seen);
    QVERIFY2(seen.contains("js: info page:5: later\n"), seen);
    QVERIFY2(!seen.contains(token) && !seen.contains("elsewhere"), seen);
    // A huge message is cut.
    QVERIFY2(seen.contains("js: info page:5: " + QByteArray(tess::maxConsoleMessageChars, 'y') + " [... " +
                           QByteArray::number(1000003 - tess::maxConsoleMessageChars) + " more characters]\n"),
             seen.right(200));

    // A new render starts counting again.
    QVERIFY(render(browser(), "<script>console.log('clean');</script>"));
    QCOMPARE(browser()->scriptErrorCount(), 0);
    // The return to 0 is signalled as well, so a listener that follows the signal alone does not
    // go on showing 3.
    QCOMPARE(counted.last().at(0).toInt(), 0);
}

void WebBrowserTest::errorsNameTheirSource_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("source"); // empty: the document itself
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // The text expected somewhere in the captured stderr; empty means that the output is not
    // looked at in this row.
    QTest::addColumn<QByteArray>("stderrLine");
    QTest::addColumn<QByteArray>("beside"); // the text of js/beside.js, in the document's folder
    QTest::newRow("inline script") << QByteArray("<p>x</p>\n<script>\n  missing();\n</script>") << QString() << 3 << 3
                                   << QByteArray("js: error page:3: Uncaught ReferenceError: missing is not defined\n")
                                   << QByteArray();
    QTest::newRow("module script") << QByteArray("<script type=module>\n  missing();\n</script>") << QString() << 2 << 3
                                   << QByteArray("js: error page:2: Uncaught ReferenceError: missing is not defined\n")
                                   << QByteArray();
    // A source URL names a file of its own, even one under the document's origin.
    QTest::newRow("eval named under the origin")
        << QByteArray("<script>\neval('\\n  missing();\\n//# sourceURL=/lib/other.js');\n</script>")
        << QStringLiteral("/lib/other.js") << 2 << 3
        << QByteArray("js: error /lib/other.js:2: Uncaught ReferenceError: missing is not defined\n") << QByteArray();
    QTest::newRow("eval named elsewhere")
        << QByteArray("<script>\neval('\\n  missing();\\n//# sourceURL=http://example.invalid/x.js');\n</script>")
        << QStringLiteral("http://example.invalid/x.js") << 2 << 3
        << QByteArray("js: error http://example.invalid/x.js:2: Uncaught ReferenceError: missing is not defined\n")
        << QByteArray();
    // Code compiled from a string reports the string's lines under the document's address.
    QTest::newRow("eval") << QByteArray("<script>\neval('\\n\\n  missing();');\n</script>") << QStringLiteral("eval")
                          << 3 << 3 << QByteArray() << QByteArray();
    QTest::newRow("new Function") << QByteArray("<script>\nnew Function('\\n  missing();')();\n</script>")
                                  << QStringLiteral("eval") << 4 << 3 << QByteArray() << QByteArray();
    QTest::newRow("timer's text") << QByteArray("<script>\nsetTimeout('\\n  missing();');\n</script>")
                                  << QStringLiteral("code from a string") << 2 << 3 << QByteArray() << QByteArray();
    QTest::newRow("javascript: URL") << QByteArray(
                                            "<a id=j href='javascript:void missing()'>j</a>\n"
                                            "<script>setTimeout(() => document.getElementById('j').click());</script>")
                                     << QStringLiteral("code from a string") << 1 << 1 << QByteArray() << QByteArray();
    // Files beside the document are named as the document names them: the address's secret
    // stays out of the list and the log.
    QTest::newRow("script beside the document")
        << QByteArray("<script src=js/beside.js></script>") << QStringLiteral("js/beside.js") << 2 << 3
        << QByteArray("js: error js/beside.js:2: Uncaught ReferenceError: missing is not defined\n")
        << QByteArray("\n  missing();");
    QTest::newRow("classic worker beside the document")
        << QByteArray("<script>new Worker('js/beside.js');</script>") << QStringLiteral("js/beside.js") << 2 << 3
        << QByteArray("js: error js/beside.js:2: Uncaught ReferenceError: missing is not defined\n")
        << QByteArray("\n  missing();");
    QTest::newRow("module worker beside the document")
        << QByteArray("<script>new Worker('js/beside.js', {type: 'module'});</script>")
        << QStringLiteral("js/beside.js") << 2 << 3
        << QByteArray("js: error js/beside.js:2: Uncaught ReferenceError: missing is not defined\n")
        << QByteArray("\n  missing();");
    // An attribute's handler on one line: the engine gives the document's line, and a column of
    // its own (it counts from a wrapper it puts around the handler), so the column is not checked.
    QTest::newRow("event handler attribute, first line")
        << QByteArray("<p>a</p>\n\n<img src=x onerror=\"missing()\">") << QString() << 3 << -1
        << QByteArray("js: error page:3: Uncaught ReferenceError: missing is not defined\n") << QByteArray();
    // The log line is checked without the place in front of it, because the blob's address differs
    // from run to run.
    QTest::newRow("classic worker from a blob")
        << QByteArray("<script>new Worker(URL.createObjectURL(new Blob(['\\n  missing();'], "
                      "{type: 'text/javascript'})));</script>")
        << QStringLiteral("blob:") << 2 << 3 << QByteArray("Uncaught ReferenceError: missing is not defined\n")
        << QByteArray();
    QTest::newRow("module worker from a blob")
        << QByteArray("<script>new Worker(URL.createObjectURL(new Blob(['\\n  missing();'], "
                      "{type: 'text/javascript'})), {type: 'module'});</script>")
        << QStringLiteral("blob:") << 2 << 3 << QByteArray("Uncaught ReferenceError: missing is not defined\n")
        << QByteArray();
}

void WebBrowserTest::errorsNameTheirSource()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QByteArray, stderrLine);
    QFETCH(QByteArray, beside);
    QTemporaryDir folder;
    // Stays empty in rows without a file beside the document, and disconnecting an empty
    // connection does nothing. In the other rows the guard removes the answering handler when the
    // row ends.
    QMetaObject::Connection answering;
    const auto unhook = qScopeGuard([&] { QObject::disconnect(answering); });
    if (!beside.isEmpty()) {
        // The subfolder has to exist before the file can be opened in it.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("js")));
        QFile file(folder.filePath(QStringLiteral("js/beside.js")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(beside) == beside.size());
        file.close();
        answering = connect(browser(), &TWebBrowser::folderQuestion, this,
                            [this](const QString &asked) { browser()->answerFolder(asked, true); });
        browser()->setDocumentFolder(folder.path());
    }
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    QVERIFY(savedStderr >= 0);
    ::dup2(capture.handle(), 2);
    const auto restore = qScopeGuard([&] {
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
    });
    QVERIFY(render(browser(), html));
    // value(0) gives a default entry while the list is empty, so the poll needs no check of its
    // size. The wait is needed because errors from timers and workers may come after the load has
    // ended.
    QVERIFY(tess::test::waitUntil([&] { return browser()->scriptErrors().value(0).column > 0; }));
    // One mistake must make one entry. An error in a worker can surface twice, in the worker
    // itself and on the Worker object of the page that started it.
    QCOMPARE(browser()->scriptErrorCount(), 1);
    const tess::ScriptError e = browser()->scriptErrors().value(0);
    // A blob's address is made up at each run: its scheme is enough.
    if (source == QLatin1String("blob:"))
        QVERIFY2(e.source.startsWith(source), qPrintable(e.source));
    else
        QCOMPARE(e.source, source);
    QCOMPARE(e.line, line);
    if (column >= 0)
        QCOMPARE(e.column, column);
    const auto lines = [&] {
        std::fflush(stderr);
        QFile read(capture.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    if (!stderrLine.isEmpty())
        QVERIFY2(tess::test::waitUntil([&] { return lines().contains(stderrLine); }), lines().constData());
}

void WebBrowserTest::invalidAddressRaises()
{
    // The IPv6 host lacks its closing bracket, so this is not a valid address. Navigate() has to
    // throw at the call, with no load started that could fail later.
    QVERIFY_THROWS_EXCEPTION(tess::EOleException, browser()->Navigate(QStringLiteral("http://[::1")));
}

void WebBrowserTest::clickPage()
{
    QVERIFY(focusPage());
    // Input goes to the view's focus proxy, the widget through which the engine receives mouse and
    // keys, so a click sent to the view itself would not reach the page.
    QWidget *surface = browser()->view()->focusProxy();
    QVERIFY(surface);
    // Near the top left corner, which the pages that use this cover with a link or a body of full
    // window height.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
}

bool WebBrowserTest::focusPage()
{
    m_host->activateWindow();
    browser()->setFocus();
    // The focus arrives through the event loop, and the widget that gets it is a descendant of the
    // browser, hence the ancestor test in place of comparing with the browser itself.
    if (!tess::test::waitUntil(
            [&] { return QApplication::focusWidget() && browser()->isAncestorOf(QApplication::focusWidget()); }))
        return false;
    // Focus in Qt comes before the page knows of it, because the page runs in another process. A
    // key sent in between could be lost, so the page itself has to show that it hears keys.
    return tess::test::waitUntilPageHearsKeys(page(), QApplication::focusWidget());
}

void WebBrowserTest::pressKeyInPage(Qt::Key key)
{
    QVERIFY(focusPage());
    QTest::keyClick(QApplication::focusWidget(), key);
}

void WebBrowserTest::pageStartsNoOtherProgram_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("trigger");
    // Five addresses by three triggers make 15 rows. They mix schemes that desktops commonly have
    // a program for, one that is made up, and an image from Qt's built-in resources.
    const QByteArray targets[] = {"mailto:someone@example.com", "ssh://example.com", "smb://example.com/share",
                                  "tessaline-made-up:x", "qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png"};
    for (const QByteArray &target : targets) {
        for (const char *trigger : {"link click", "key", "script"})
            QTest::addRow("%s by %s", target.constData(), trigger) << target << QByteArray(trigger);
    }
}

void WebBrowserTest::pageStartsNoOtherProgram()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, trigger);
    // Removes what an earlier row may have left, so that a failure is blamed on the right address.
    QFile::remove(m_opened);
    // The title changes just before the page tries to leave. Without that sign a click or key that
    // missed the page would look the same as a navigation that was refused.
    QVERIFY(render(browser(), "<a id=a href=\"" + target +
                                  "\" style=\"display:block;height:100vh\">link</a><script>\n"
                                  "a.onclick = () => { document.title = 'went'; };\n"
                                  "document.onkeydown = () => { document.title = 'went'; location.href = a.href; };\n"
                                  "if (" +
                                  (trigger == "script" ? "true" : "false") +
                                  ") setTimeout(() => { document.title = 'went'; location.href = a.href; }, 0);\n"
                                  "</script>"));
    const QUrl document = page()->url();
    // The 'script' row needs no action here, as the page starts the navigation from its own timer.
    if (trigger == "link click")
        clickPage();
    else if (trigger == "key")
        pressKeyInPage(Qt::Key_A);
    QTRY_COMPARE(page()->title(), QStringLiteral("went"));
    // The opener, once started, writes within milliseconds.
    QTest::qWait(1000);
    QVERIFY2(!QFile::exists(m_opened), qPrintable(QString::fromLocal8Bit([&] {
        QFile f(m_opened);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }())));
    // Apart from starting no program, the refused address must leave the page where it was,
    // neither blank nor replaced by an error page.
    QCOMPARE(page()->url(), document);
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('a').textContent")),
             QVariant(QStringLiteral("link")));
}

void WebBrowserTest::pageLoadsNoBuiltInResources()
{
    QString resource;
    // Walks the resource tree compiled into the program and its libraries and takes the first PNG
    // it meets, so the test does not depend on one particular file name.
    for (QDirIterator it(QStringLiteral(":"), QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".png"))) {
            resource = path;
            break;
        }
    }
    QVERIFY2(!resource.isEmpty(), "the program holds built-in images");
    // Resource paths begin with a colon, so putting qrc in front turns ':/a.png' into the address
    // 'qrc:/a.png'.
    const QByteArray qrc = "qrc" + resource.toUtf8();
    // An image from a data: address loads as the control; the built-in one must not.
    const QByteArray html = "<img id=builtin src=\"" + qrc +
                            "\"><img id=inline src=\"data:image/gif;base64,"
                            "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\"><iframe id=f src=\"" +
                            qrc +
                            "\"></iframe>"
                            "<script>window.fetched = 'pending'; fetch('" +
                            qrc +
                            "').then(r => r.status, e => 'blocked')"
                            ".then(v => window.fetched = String(v));</script>";
    QVERIFY(render(browser(), html));
    // `complete` is also true for an image that failed, so this waits for both to be decided,
    // whichever way. The names `inline` and `builtin` are the element ids, which browsers offer as
    // global variables.
    QTRY_VERIFY(evaluate(page(), QStringLiteral("window.fetched !== 'pending' && inline.complete && builtin.complete"))
                    .toBool());
    QCOMPARE(evaluate(page(), QStringLiteral("inline.naturalWidth")).toInt(), 1);
    // An image that failed to load has a natural width of 0. The control beside it has 1, which
    // shows that images work on this page at all.
    QCOMPARE(evaluate(page(), QStringLiteral("builtin.naturalWidth")).toInt(), 0);
    QCOMPARE(evaluate(page(), QStringLiteral("window.fetched")), QVariant(QStringLiteral("blocked")));
    // Nor shows it in the top window.
    const QUrl document = page()->url();
    QSignalSpy loads(page(), &QWebEnginePage::loadFinished);
    evaluate(page(), QStringLiteral("location.href = '%1'").arg(QString::fromUtf8(qrc)));
    // The result is left unused because a refused navigation may give no signal. The wait is there
    // to let a navigation that does go through change the address before it is compared.
    loads.wait(2000);
    QCOMPARE(page()->url(), document);
}

void WebBrowserTest::stoppedUnloadQuestionLetsTheNextDocumentIn()
{
    QStringList asked;
    QTimer closer;
    // The user stays on the page twice; the second time also stops its dialogs.
    connect(&closer, &QTimer::timeout, this, [&] {
        ScriptDialog *box = openScriptDialog();
        if (!box)
            return;
        asked.append(box->message());
        if (QCheckBox *stop = box->stopBox())
            stop->setChecked(true);
        box->reject();
    });
    closer.start(20);
    QVERIFY(render(browser(), "<script>"
                              "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
                              "document.onclick = () => { document.title = 'clicked'; };</script>"
                              "<body style=\"height:100vh\"><p>first</p></body>"));
    // The engine asks only after the user has used the page.
    clickPage();
    QTRY_COMPARE(page()->title(), QStringLiteral("clicked"));

    // Both rounds end with 'stay on the page'. The first question has no stop box and is merely
    // rejected; the second offers one, which is ticked before the rejection, and the first
    // document is still in place.
    for (int i = 1; i <= 2; ++i) {
        browser()->loadDocument("<p>second</p>", "utf-8");
        QTRY_COMPARE(asked.size(), i);
        // Leaves time for a document let in by mistake to show itself before the text is compared.
        QTest::qWait(300);
        QCOMPARE(bodyText(), QStringLiteral("first"));
    }
    // With the dialogs stopped the question can no longer be put, and the render must then go
    // ahead and not count as refused. The total of questions staying at 2 confirms that no third
    // box appeared.
    QVERIFY(render(browser(), "<p>third</p>"));
    QCOMPARE(bodyText(), QStringLiteral("third"));
    QCOMPARE(asked.size(), 2);
}

void WebBrowserTest::longScriptBoxFitsTheScreen_data()
{
    // The rows strain the box in different ways: text without a space offers no word end to break
    // at, while many lines push the height. The second row has as many characters as the first, as
    // 5 * 200000 is 10^6.
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("10^6 characters, no space") << QByteArray("'x'.repeat(1e6)");
    QTest::newRow("10^6 characters with spaces") << QByteArray("'word '.repeat(2e5)");
    QTest::newRow("10^4 lines") << QByteArray("'line\\n'.repeat(1e4)");
    QTest::newRow("10^5 wide characters") << QByteArray("'\u4e2d'.repeat(1e5)");
}

void WebBrowserTest::longScriptBoxFitsTheScreen()
{
    QFETCH(QByteArray, script);
    QRect box;
    QRect screen;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        ScriptDialog *dialog = openScriptDialog();
        if (!dialog)
            return;
        // Taken while the box is still up. The frame geometry includes the title bar and borders,
        // and the available geometry leaves out panels, so the buttons have to be within reach as
        // well.
        box = dialog->frameGeometry();
        screen = dialog->screen()->availableGeometry();
        dialog->accept();
    });
    closer.start(50);
    QVERIFY(render(browser(), "<script>alert(" + script + ");</script>"));
    // Both rectangles start out empty, so this shows that a box was really seen and measured
    // before the two are compared.
    QVERIFY(!box.isEmpty());
    QVERIFY2(screen.contains(box),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
}

void WebBrowserTest::rendersDuringAReconnectingFlood()
{
    QVERIFY(render(browser(), "<p>0</p>"));
    tess::test::ReconnectingFlood flood(quint16(page()->url().port()), 500);
    // Starts the renders once more than 2000 reconnects have gone by, so that they run against a
    // flood in full swing and not against its first moments.
    QTRY_VERIFY(flood.reconnects() > 2000);
    QStringList failed;
    // Each render has 10000 ms in place of the usual 30000. The number in the page tells a fresh
    // document from the one before it, and failures are collected so that the message lists them
    // together.
    for (int i = 1; i <= 20; ++i) {
        const QString text = QString::number(i);
        if (!render(browser(), "<p>" + text.toUtf8() + "</p>", "utf-8", 10000) || bodyText() != text)
            failed += text;
    }
    qInfo("%d reconnects", flood.reconnects());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
}

int main(int argc, char **argv)
{
    // Widgets need the application object, so it is made first and, being declared first, is
    // destroyed last.
    QApplication app(argc, argv);
    WebBrowserTest test;
    // qExec() returns 0 when nothing failed, so its result can serve as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "webbrowser_test.moc"
