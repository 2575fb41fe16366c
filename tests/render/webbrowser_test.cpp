// The browser pane in a real window: documents handed over as bytes, their charset,
// their size, what they may reach, the keys they keep, and recovery from dead or
// stuck pages.

#include "webbrowser.h"

#include "exceptions.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <memory>

using tess::TWebBrowser;

namespace {

constexpr int loadTimeoutMs = 30000;

// Stands in for the main window: it sees the keys that travel up from the pane.
class Host : public QWidget
{
public:
    Host()
    {
        resize(800, 600);
        browser = new TWebBrowser(this);
        browser->setGeometry(0, 0, 800, 600);
    }

    TWebBrowser *browser;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() == Qt::NoModifier)
            keys.append(event->key());
        event->accept();
    }
};

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    // A page that never answers yields an invalid value, which no comparison accepts.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no answer from the page to: %s", qPrintable(script));
    return result;
}

bool render(TWebBrowser *browser, const QByteArray &bytes, const QByteArray &charset = "utf-8")
{
    // A page that the render cut short may still report its own failed end first.
    bool succeeded = false;
    const auto connection = QObject::connect(browser, &TWebBrowser::loadFinished, browser,
                                             [&](bool ok) { succeeded = succeeded || ok; });
    browser->loadDocument(bytes, charset);
    const bool finished = QTest::qWaitFor([&] { return succeeded; }, loadTimeoutMs);
    QObject::disconnect(connection);
    return finished;
}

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
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n"
                                  "Connection: close\r\nContent-Length: "
                                  + QByteArray::number(m_script.size()) + "\r\n\r\n" + m_script);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_script;
};

} // namespace

class WebBrowserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    void killedRenderProcessRecoversAtNextRender();
    void answeringPageKeepsItsRenderProcess();
    void endlessScriptDoesNotStopNextRender_data();
    void endlessScriptDoesNotStopNextRender();
    void invalidAddressRaises();

private:
    std::unique_ptr<Host> m_host;
    TWebBrowser *browser() const { return m_host->browser; }
    QWebEnginePage *page() const { return m_host->browser->page(); }
    QString bodyText() const
    {
        return evaluate(page(), QStringLiteral("document.body ? document.body.textContent : null"))
            .toString();
    }
};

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
    m_host.reset();
    // Every dialog a page opened has been closed with its window.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void WebBrowserTest::scriptWritesIntoTheDom()
{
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

    const QString western = QStringLiteral(u"Grüße, naïve café – 50 € ½");
    const QString chinese = QStringLiteral(u"中文测试：汉字显示正常");
    const QString mixed = QStringLiteral(u"Grüße 中文 ✓");
    struct Page { const char *name; QByteArray charset; QString text; QString canonical; QString other; };
    const Page pages[] = {
        {"utf-8", "utf-8", mixed, QStringLiteral("UTF-8"), QStringLiteral("windows-1252")},
        {"1252", "windows-1252", western, QStringLiteral("windows-1252"), QStringLiteral("utf-8")},
        {"936", "gbk", chinese, QStringLiteral("GBK"), QStringLiteral("windows-1252")},
    };
    for (const Page &p : pages) {
        QTest::addRow("%s no meta", p.name) << p.charset << QString() << 0 << p.text << p.canonical;
        QTest::addRow("%s matching meta", p.name)
            << p.charset << QString::fromLatin1(p.charset) << 0 << p.text << p.canonical;
        QTest::addRow("%s contradicting meta", p.name)
            << p.charset << p.other << 0 << p.text << p.canonical;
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
    if (!meta.isEmpty())
        html += QStringLiteral("<meta charset=\"%1\">\r\n").arg(meta);
    html += QStringLiteral("<title>t</title>\r\n<pre id=pad>") + QString(paddingBytes, u'x')
          + QStringLiteral("</pre>\r\n<p id=text>") + text + QStringLiteral("</p>\r\n");
    QVERIFY(render(browser(), encode(html, charset.constData()), charset));

    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('text').textContent")),
             QVariant(text));
    QCOMPARE(evaluate(page(), QStringLiteral("document.characterSet")), QVariant(characterSet));
}

void WebBrowserTest::emptyDocumentReplacesThePage()
{
    QVERIFY(render(browser(), "<p>previous page</p>"));
    QVERIFY(render(browser(), QByteArray()));
    QCOMPARE(evaluate(page(), QStringLiteral("document.documentElement.outerHTML")),
             QVariant(QStringLiteral("<html><head></head><body></body></html>")));
}

void WebBrowserTest::largeDocumentRendersWhole()
{
    // Well past the size where a data: address stops working.
    QByteArray html = "<!DOCTYPE html><html><body>\r\n";
    int paragraphs = 0;
    while (html.size() < 3 * 1024 * 1024) {
        html += "<p>Paragraph " + QByteArray::number(paragraphs++)
              + ": some ordinary text to fill the line.</p>\r\n";
    }
    html += "<p id=last>end</p></body></html>\r\n";
    QVERIFY(render(browser(), html));
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementsByTagName('p').length")).toInt(),
             paragraphs + 1);
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementById('last').textContent")),
             QVariant(QStringLiteral("end")));
}

void WebBrowserTest::renderBeforeFirstNavigationFinished()
{
    Host host;
    host.show();
    QSignalSpy finished(host.browser, &TWebBrowser::loadFinished);
    host.browser->Navigate(QStringLiteral("about:blank"));
    host.browser->loadDocument("<p id=p>early</p>", "utf-8");
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(host.browser->page(), QStringLiteral("document.getElementById('p') ? 1 : 0")).toInt()
            == 1,
        loadTimeoutMs);
    QVERIFY(!finished.isEmpty());
    QVERIFY(finished.last().at(0).toBool());
}

void WebBrowserTest::secondRenderReplacesFirst()
{
    QSignalSpy finished(browser(), &TWebBrowser::loadFinished);
    browser()->loadDocument("<p>first</p>", "utf-8");
    browser()->loadDocument("<p>second</p>", "utf-8");
    QTRY_VERIFY_WITH_TIMEOUT(bodyText() == QStringLiteral("second"), loadTimeoutMs);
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
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();

    // Each way of reaching the file records what it saw; the secret must never show.
    const QByteArray html =
        "<iframe id=frame src=\"" + url + "\"></iframe><script>\n"
        "window.seen = [];\n"
        "function attempt(name, promise) {\n"
        "  return promise.then(t => seen.push(name + ':' + t), e => seen.push(name + ':blocked'));\n"
        "}\n"
        "window.done = Promise.all([\n"
        "  attempt('fetch', fetch('" + url + "').then(r => r.text())),\n"
        "  attempt('relative', fetch('secret.txt').then(r => r.text())),\n"
        "  attempt('xhr', new Promise((ok, fail) => {\n"
        "    try { const x = new XMLHttpRequest(); x.open('GET', '" + url + "', false);\n"
        "          x.send(); ok(x.responseText); } catch (e) { fail(e); } })),\n"
        "]).then(() => { window.finished = true; });\n"
        "</script>";
    QVERIFY(render(browser(), html));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(page(), QStringLiteral("window.finished === true")).toBool(),
                             10000);
    const QString seen = evaluate(page(), QStringLiteral("seen.join(' ')")).toString();
    QVERIFY2(!seen.contains(QStringLiteral("TOP-SECRET")), qPrintable(seen));
    QCOMPARE(seen.count(QStringLiteral(":blocked")), 3);

    // The frame shows no readable document of the file.
    const QString frame = evaluate(page(), QStringLiteral(
        "(() => { try { const d = document.getElementById('frame').contentDocument;"
        " return d ? d.documentElement.textContent : 'no access'; } catch (e) { return 'no access'; } })()"))
                              .toString();
    QVERIFY2(!frame.contains(QStringLiteral("TOP-SECRET")), qPrintable(frame));

    // The document's origin is opaque.
    QCOMPARE(evaluate(page(), QStringLiteral("self.origin")), QVariant(QStringLiteral("null")));
}

void WebBrowserTest::pageLoadsHttpScripts()
{
    ScriptServer server("document.getElementById('out').textContent = 'from http';");
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray html = "<p id=out>not loaded</p><script src=\"http://127.0.0.1:"
                          + QByteArray::number(server.serverPort()) + "/s.js\"></script>";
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
    QVERIFY(render(browser(),
                   QByteArray("<body><script>window.pageF5 = 0;"
                              "document.addEventListener('keydown', e => {"
                              "  if (e.key === 'F5') { ++pageF5;")
                       + (pageKeepsF5 ? "e.preventDefault();" : "")
                       + "} });</script></body>"));
    m_host->activateWindow();
    browser()->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY(browser()->isAncestorOf(QApplication::focusWidget()));

    // Sent where real input arrives: the view's focus proxy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    // Keys come back in order: once F4 is here, F5 would have been too.
    QTRY_VERIFY_WITH_TIMEOUT(m_host->keys.contains(Qt::Key_F4), 5000);
    QCOMPARE(evaluate(page(), QStringLiteral("pageF5")).toInt(), 1);
    QCOMPARE(m_host->keys.count(Qt::Key_F5), pageKeepsF5 ? 0 : 1);
    QCOMPARE(m_host->keys.count(Qt::Key_F4), 1);
}

void WebBrowserTest::scriptDialogsAreModalOverTheWindow()
{
    struct Shown
    {
        QString title;
        QString text;
        QWidget *over = nullptr;
    };
    QList<Shown> shown;
    QTimer closer;
    // Answers each box as a user would: OK to the alert, Cancel to the first confirm and
    // OK to the second, and types into the prompt.
    connect(&closer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        shown.append({modal->windowTitle(), QString(), modal->parentWidget() ? modal->parentWidget()->window() : nullptr});
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            shown.last().text = box->text();
            const bool cancel = box->standardButtons().testFlag(QMessageBox::Cancel)
                             && std::count_if(shown.begin(), shown.end(), [](const Shown &s) {
                                    return s.text.startsWith(QStringLiteral("Sure"));
                                }) == 1;
            box->button(cancel ? QMessageBox::Cancel : QMessageBox::Ok)->click();
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            shown.last().text = input->labelText() + QLatin1Char('|') + input->textValue();
            input->setTextValue(QStringLiteral("typed"));
            input->accept();
        }
    });
    closer.start(50);
    QVERIFY(render(browser(), "<script>alert('Hello <b>there</b>');"
                              "document.title = [confirm('Sure?'), confirm('Sure now?'), prompt('Name?', 'x')].join();"
                              "</script>"));
    QCOMPARE(page()->title(), QStringLiteral("false,true,typed"));
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.at(0).text, QStringLiteral("Hello <b>there</b>"));
    QCOMPARE(shown.at(3).text, QStringLiteral("Name?|x"));
    for (const Shown &s : shown) {
        QCOMPARE(s.title, QStringLiteral("This page says"));
        QCOMPARE(s.over, m_host.get());
    }
}

void WebBrowserTest::killedRenderProcessRecoversAtNextRender()
{
    QVERIFY(render(browser(), "<p>before</p>"));
    const qint64 pid = page()->renderProcessPid();
    QVERIFY(pid > 0);
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QVERIFY(terminated.wait(10000));

    QVERIFY(render(browser(), "<p>after</p>"));
    QCOMPARE(bodyText(), QStringLiteral("after"));
    QVERIFY(page()->renderProcessPid() != pid);
}

void WebBrowserTest::answeringPageKeepsItsRenderProcess()
{
    // The page is asked whether it still answers while the next document loads; one that
    // answers, or has the next document in place by then, must not lose its process.
    QVERIFY(render(browser(), "<p>first</p>"));
    const qint64 pid = page()->renderProcessPid();
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    for (const char *text : {"second", "third"})
        QVERIFY(render(browser(), QByteArray("<p>") + text + "</p>"));
    QTest::qWait(3 * TWebBrowser::unresponsiveMs);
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
    const QByteArray stuck = "<p>stuck</p><script>while (true) {}</script>";
    QTemporaryDir dir;
    QSignalSpy started(page(), &QWebEnginePage::loadStarted);
    if (fromFile) {
        QFile file(dir.filePath(QStringLiteral("stuck.html")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stuck) == stuck.size());
        file.close();
        browser()->Navigate(QUrl::fromLocalFile(file.fileName()).toString());
    } else {
        browser()->loadDocument(stuck, "utf-8");
    }
    QVERIFY(started.wait(10000));
    // Let the script get going; that load never finishes.
    QTest::qWait(1000);

    QVERIFY(render(browser(), "<p>next</p>"));
    QCOMPARE(bodyText(), QStringLiteral("next"));
}

void WebBrowserTest::invalidAddressRaises()
{
    QVERIFY_THROWS_EXCEPTION(tess::EOleException,
                             browser()->Navigate(QStringLiteral("http://[::1")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WebBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "webbrowser_test.moc"
