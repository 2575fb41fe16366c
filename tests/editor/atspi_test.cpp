// The editor pane as a screen reader sees it: the real program on a live accessibility
// (AT-SPI) bus of its own, its pane found by role and read over D-Bus after start, after
// typing and after opening a file, as checks outside the program read it.

#include "starterdocument.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// From the AT-SPI specification.
constexpr uint roleText = 61;
// State numbers are bit positions in the set GetState returns, not masks; hasState turns them into
// a word and a bit.
constexpr uint stateEditable = 7;
constexpr uint stateMultiLine = 17;
constexpr uint boundaryLineStart = 5;

const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");

// The address of one accessible object. A path is unique only within the connection that owns it,
// so the two fields always travel together.
struct Node
{
    QString service;
    QString path;
};

// Runs one xdotool command to its end, for at most ten seconds, and returns what it printed. A
// failure is not reported separately, so callers that need a result test for an empty string and
// poll.
QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The reader's side of the bus: plain method calls, as any AT-SPI client makes them.
class Reader
{
public:
    explicit Reader(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }

    QDBusMessage call(const Node &node, const QString &interface, const QString &method,
                      const QVariantList &args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, 10000);
    }

    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before
    // conversion. With no reply arguments the result is an invalid QVariant, which toInt() turns
    // into 0.
    QVariant property(const Node &node, const QString &interface, const QString &name) const
    {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    QList<Node> children(const Node &node) const
    {
        QList<Node> out;
        const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetChildren"));
        // An error gives an empty list, so an object that vanishes while the tree is being walked
        // counts as a leaf.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        // The reply is an array of (name, object path) structures, unpacked by hand in exactly
        // that nesting. The argument must stay const: on a non-const QDBusArgument,
        // beginStructure() picks the overload that writes.
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            Node child;
            QDBusObjectPath path;
            arg.beginStructure();
            arg >> child.service >> path;
            arg.endStructure();
            child.path = path.path();
            out.append(child);
        }
        arg.endArray();
        return out;
    }

    uint role(const Node &node) const
    {
        const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetRole"));
        return reply.arguments().isEmpty() ? 0 : reply.arguments().at(0).toUInt();
    }

    bool hasState(const Node &node, uint state) const
    {
        const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetState"));
        if (reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        reply.arguments().at(0).value<QDBusArgument>() >> words;
        // The states arrive as 32-bit words, lowest first. State 17 is word 0, mask 0x20000; a
        // state 40 would be word 1, bit 8. The size check comes first because a reply may hold
        // fewer words than the state needs.
        return words.size() > int(state / 32) && (words.at(state / 32) & (1u << (state % 32)));
    }

    // The application object of the process with the given id, when it has joined the bus.
    std::optional<Node> application(qint64 pid) const
    {
        // The children of the registry's root are the applications on the bus. The bus daemon, not
        // the application, is asked which process owns each connection, so a match does not depend
        // on the name a program gives itself.
        for (const Node &app : children({registry, rootPath})) {
            const QDBusMessage reply =
                m_bus.call(QDBusMessage::createMethodCall(
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                           << app.service);
            if (!reply.arguments().isEmpty() && reply.arguments().at(0).toLongLong() == pid)
                return app;
        }
        return std::nullopt;
    }

    // Every editable multi-line text below node, breadth first.
    QList<Node> editableTexts(const Node &node) const
    {
        QList<Node> found;
        QList<Node> queue{node};
        // The limit of 2000 visited nodes ends the walk even if the tree is huge or loops back on
        // itself, since visited nodes are not remembered. Children of a match are searched too, so
        // nested matches are also found.
        for (int seen = 0; !queue.isEmpty() && seen < 2000; ++seen) {
            const Node n = queue.takeFirst();
            if (role(n) == roleText && hasState(n, stateEditable) && hasState(n, stateMultiLine))
                found.append(n);
            queue.append(children(n));
        }
        return found;
    }

    QString text(const Node &pane) const
    {
        // An end offset of -1 asks for everything up to the end of the text.
        const QDBusMessage reply = call(pane, textInterface, QStringLiteral("GetText"), {0, -1});
        return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
    }
    int characterCount(const Node &pane) const
    {
        return property(pane, textInterface, QStringLiteral("CharacterCount")).toInt();
    }
    int caretOffset(const Node &pane) const
    {
        return property(pane, textInterface, QStringLiteral("CaretOffset")).toInt();
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class AtSpiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readerReadsThePaneAfterStartTypingAndOpen();

private:
    // Holds the program under test, whatever it writes beside itself, and the page to open; the
    // directory is deleted with this object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_sessionBus;
    QString m_sessionAddress;
    // Optional because QDBusConnection has no default constructor and the address is known only
    // once the session bus has answered.
    std::optional<QDBusConnection> m_a11y;
};

void AtSpiTest::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A session bus of the test's own: the accessibility bus is started on it on demand,
    // and both end with the test.
    m_sessionBus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_sessionBus.waitForStarted() || !m_sessionBus.waitForReadyRead(10000))
        QSKIP(qPrintable(QStringLiteral("no D-Bus session bus: dbus-daemon did not start (%1); install dbus-daemon")
                             .arg(m_sessionBus.errorString())));
    // The daemon prints its address as one line on standard output, which is why the wait above is
    // for readable data and not just for the process to start.
    m_sessionAddress = QString::fromLatin1(m_sessionBus.readLine()).trimmed();
    QDBusConnection session = QDBusConnection::connectToBus(m_sessionAddress, QStringLiteral("atspi-test-session"));
    QVERIFY2(session.isConnected(), qPrintable(session.lastError().message()));
    // This call makes the session bus start the accessibility service, hence the longer timeout.
    // The answer is the address of a second, separate bus, which needs a connection of its own.
    const QDBusMessage reply =
        session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, 15000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        QSKIP(qPrintable(QStringLiteral("the accessibility bus did not start (%1); install at-spi2-core")
                             .arg(reply.errorMessage())));
    m_a11y = QDBusConnection::connectToBus(reply.arguments().at(0).toString(), QStringLiteral("atspi-test-a11y"));
    QVERIFY2(m_a11y->isConnected(), qPrintable(m_a11y->lastError().message()));
}

void AtSpiTest::cleanupTestCase()
{
    // The handle goes first: a named connection closes only when its last reference is dropped, so
    // disconnectFromBus alone would leave it open.
    m_a11y.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("atspi-test-a11y"));
    QDBusConnection::disconnectFromBus(QStringLiteral("atspi-test-session"));
    // The daemon may never have started, in which case there is nothing to stop.
    if (m_sessionBus.state() != QProcess::NotRunning) {
        m_sessionBus.terminate();
        m_sessionBus.waitForFinished(5000);
    }
}

void AtSpiTest::readerReadsThePaneAfterStartTypingAndOpen()
{
    // A copy of its own, so the state file beside it is the test's; none at start.
    const QString program = m_dir->filePath(QStringLiteral("tessaline"));
    // A hard link avoids copying and, unlike a symbolic link, does not resolve back to the
    // original's directory. Linking fails across file systems, so a real copy is the fallback.
    if (::link(TESSALINE_EXE, QFile::encodeName(program).constData()) != 0)
        QVERIFY(QFile::copy(QStringLiteral(TESSALINE_EXE), program));
    QProcess tessaline;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the test's session bus, through which it finds the same accessibility
    // bus as the reader.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // Makes Qt expose its accessibility tree without waiting for a screen reader to be announced.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // An inherited value would take precedence over the session bus lookup and send the program to
    // the desktop's accessibility bus, where the reader would not find it.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    tessaline.setProcessEnvironment(env);
    tessaline.setWorkingDirectory(m_dir->path());
    tessaline.start(program, {});
    QVERIFY(tessaline.waitForStarted());
    // A failed check returns from the method at once, so stopping the program is tied to scope.
    // Declared after the process, the guard runs before the process object is destroyed.
    auto stop = qScopeGuard([&] {
        ::kill(pid_t(tessaline.processId()), SIGTERM);
        if (!tessaline.waitForFinished(15000))
            tessaline.kill();
    });

    const Reader reader(*m_a11y);
    std::optional<Node> app;
    // The macro evaluates its expression again on each try, so the assignment inside it leaves the
    // last result in app. The window and texts below are polled the same way.
    QTRY_VERIFY2_WITH_TIMEOUT((app = reader.application(tessaline.processId())).has_value(),
                              "the program did not join the accessibility bus", 30000);
    QString window;
    // With --all, both the process id and the exact title must match; otherwise either would do.
    // Only the first line is kept, in case several windows are listed.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--pid"), QString::number(tessaline.processId()), QStringLiteral("--name"),
                            QStringLiteral("^Tessaline$")})
                       .section(u'\n', 0, 0))
             .isEmpty(),
        30000);
    QList<Node> texts;
    QTRY_VERIFY_WITH_TIMEOUT(!(texts = reader.editableTexts(*app)).isEmpty(), 15000);
    QCOMPARE(texts.size(), 1);
    const Node pane = texts.first();

    // The starter document, lines ending in a newline as a plain text edit reports them.
    const QString starter = tess::starterDocumentLines().join(u'\n') + u'\n';
    QCOMPARE(reader.text(pane), starter);
    QCOMPARE(reader.characterCount(pane), int(starter.size()));

    // Typed at the end: read back, with the caret after it.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    // The click gives the pane the keyboard but puts the caret wherever it lands, so ctrl+End has
    // to follow before typing.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("100"),
             QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+End")});
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("--delay"),
             QStringLiteral("20"), QStringLiteral("typed for a reader")});
    const QString typed = starter + QStringLiteral("typed for a reader");
    // Key events are handled some time after xdotool returns, so the text is polled; once it
    // matches, count and caret are read just once.
    QTRY_COMPARE_WITH_TIMEOUT(reader.text(pane), typed, 10000);
    QCOMPARE(reader.characterCount(pane), int(typed.size()));
    QCOMPARE(reader.caretOffset(pane), int(typed.size()));

    // Opened with F3: CR LF lines, a line long enough to be kept in pieces, a character
    // outside the BMP. Offsets count UTF-16 units, as the pane's own do.
    QString longLine;
    // The piece is 17 characters long, so the loop stops at 17648 pieces, or 300016 characters.
    while (longLine.size() < 300000)
        longLine += QStringLiteral("var a=[1,2];f(a);");
    const QString file = m_dir->filePath(QStringLiteral("page.txt"));
    {
        // The enclosing block closes the file, and so flushes it, before the program is told to
        // open it. Without the Text flag the CR LF pairs are written exactly as given.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString content =
            QStringLiteral("first\r\n") + longLine + QStringLiteral("\r\n\tlast \U0001F600 line\r\n");
        // The file starts with a UTF-8 byte order mark, which the expected text below leaves out,
        // as it does the carriage returns.
        f.write("\xEF\xBB\xBF" + content.toUtf8());
    }
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("F3")});
    // The open box has the keyboard: the focused window is another of the program's.
    const QString pid = QString::number(tessaline.processId());
    // Typing before the box has the focus would put the path into the pane. Comparing process ids
    // rules out a window of some other program.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QString focused = xdotool({QStringLiteral("getwindowfocus")});
            return !focused.isEmpty() && focused != window && xdotool({QStringLiteral("getwindowpid"), focused}) == pid;
        }(),
        15000);
    // No --window here: the keys go to whichever window has the focus, which is now the box.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), file});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const QString opened = QStringLiteral("first\n") + longLine + QStringLiteral("\n\tlast \U0001F600 line\n");
    QTRY_COMPARE_WITH_TIMEOUT(reader.text(pane), opened, 15000);
    // The emoji is a surrogate pair and counts as two: 6 for the first line, 300016 for the long
    // one and 15 for the rest make 300037.
    QCOMPARE(reader.characterCount(pane), int(opened.size()));
    QCOMPARE(reader.caretOffset(pane), 0);
    // A reader asks for the line at an offset: the long line comes back whole.
    const QDBusMessage line = reader.call(pane, textInterface, QStringLiteral("GetTextAtOffset"),
                                          {int(6 + longLine.size() / 2), boundaryLineStart});
    QCOMPARE(line.arguments().size(), 3);
    QCOMPARE(line.arguments().at(0).toString(), longLine);
    // The long line starts at 6, after "first" and its newline. Asked at offset 150014, in its
    // middle, the reply must span 6 to 300022, the end being exclusive and the newline left out.
    QCOMPARE(line.arguments().at(1).toInt(), 6);
    QCOMPARE(line.arguments().at(2).toInt(), 6 + int(longLine.size()));
}

// The test process shows no window itself, so it needs only a core application for its D-Bus
// calls, processes and polling.
QTEST_GUILESS_MAIN(AtSpiTest)
#include "atspi_test.moc"
