#include "form1.h"

#include "actions.h"
#include "application.h"
#include "autosave.h"
#include "centring.h"
#include "codepage.h"
#include "document.h"
#include "editordefaults.h"
#include "editortools.h"
#include "fileactions.h"
#include "frameextents.h"
#include "filedialogs.h"
#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"
#include "pagetools.h"
#include "panesettings.h"
#include "positionindicator.h"
#include "readcontext.h"
#include "statefile.h"
#include "splitter.h"
#include "starterdocument.h"
#include "webbrowser.h"
#include "webengineguard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <memory>
#include <utility>

namespace tess {

namespace {

constexpr int ButtonTop = 3;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int Button1Left = 8;
constexpr int Button2Left = 89;
constexpr int Button3RightOffset = 81; // its left edge is the bar's width minus this

// A component under its name, which the state file's references go by.
template <typename T, typename... Args>
T *newComponent(const char *name, Args &&...args)
{
    T *component = new T(std::forward<Args>(args)...);
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

} // namespace

TForm1::TForm1(std::function<QString()> stateFilePath, QWidget *parent)
    : QWidget(parent)
    , m_stateFilePath(std::move(stateFilePath))
{
    createComponents();
    // The creation handler runs once construction is complete; what it raises is
    // reported and the window opens all the same.
    Application::guard(this, [this] { FormCreate(); });
    // Only now: filling the pane at start is no edit to write back.
    m_autoSave = new AutoSave(*this, *Memo1, *m_memoState, m_stateFilePath);
}

AutoSave *TForm1::autoSave() const
{
    return m_autoSave;
}

TForm1::TForm1(const QString &stateFilePath, QWidget *parent)
    : TForm1([stateFilePath] { return stateFilePath; }, parent)
{
}

TForm1::~TForm1()
{
    // An encoder still running holds its own snapshot; only its thread object must wait.
    for (QThread *encoder : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        encoder->wait();
}

QList<QObject *> TForm1::components() const
{
    return {Panel1,  Splitter1, WebBrowser1, OpenDialog1, SaveDialog1, ActionList1, Action1,
            Action2, Action3,   Panel3,      Button1,     Button2,     Button3,     Memo1};
}

void TForm1::createComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(toQFont(ParentValues{}.font));
    resize(DesignClientWidth, DesignClientHeight);

    // Created in this order: splitter, browser host, button bar, editor pane, dialogs, actions.
    Splitter1 = newComponent<TSplitter>("Splitter1", this);
    Panel1 = newComponent<TPanel>("Panel1", this);
    checkWebEngineCanStart();
    WebBrowser1 = newComponent<TWebBrowser>("WebBrowser1", Panel1);
    Panel3 = newComponent<TPanel>("Panel3", this);
    Button1 = newComponent<TButton>("Button1", Panel3);
    Button2 = newComponent<TButton>("Button2", Panel3);
    Button3 = newComponent<TButton>("Button3", Panel3);
    Memo1 = newComponent<TMemo>("Memo1", this);
    OpenDialog1 = newComponent<TOpenDialog>("OpenDialog1", this);
    SaveDialog1 = newComponent<TSaveDialog>("SaveDialog1", this);
    ActionList1 = newComponent<TActionList>("ActionList1", this);
    Action1 = newComponent<TAction>("Action1", QStringLiteral("打开(F3)"), TShortCut{114}, ActionList1);
    Action2 = newComponent<TAction>("Action2", QStringLiteral("保存(F4)"), TShortCut{115}, ActionList1);
    Action3 = newComponent<TAction>("Action3", QStringLiteral("呈现(F5)"), TShortCut{116}, ActionList1);
    for (TAction *a : {Action1, Action2, Action3})
        ActionList1->add(a);
    Action1->setOnExecute([this] { Action1Execute(); });
    Action2->setOnExecute([this] { Action2Execute(); });
    Action3->setOnExecute([this] { Action3Execute(); });
    Button1->setAction(Action1);
    Button2->setAction(Action2);
    Button3->setAction(Action3);
    m_pageTools = new PageTools(*WebBrowser1, *Panel3, this);
    m_editorTools = new EditorTools(*Memo1, *this);
    m_position = new PositionIndicator(*Memo1, *m_editorTools, *Panel3);
    // An error's place is a mark in the text rendered, so it follows the edits made since.
    connect(m_pageTools, &PageTools::errorChosen, m_editorTools, &EditorTools::goTo);
    connect(WebBrowser1, &TWebBrowser::folderQuestion, this,
            [this](const QString &folder) { WebBrowser1->answerFolder(folder, mayServeFolder(this, folder)); });

    // The pane's designed values, before FormCreate gives it its look.
    m_memoState = new MemoBinding(*Memo1, *this);
    m_memoState->apply(true);
    m_memoState->record().windowCreated();
    m_paneSettings = new PaneSettings(*Memo1, *m_memoState, [this] {
        if (m_autoSave)
            m_autoSave->stateChanged();
    });

    Splitter1->setControl(Memo1);
    Splitter1->setMinSize(1);
    Splitter1->setKeyControls({Memo1, Button1, Button2, Button3});
    connect(Splitter1, &TSplitter::moved, this, &TForm1::editorMovedBySplitter);

    arrangeTabOrder();
    layoutControls();
}

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("Tessaline"));
    m_centreAtFirstShow = true;
    WebBrowser1->Navigate(QStringLiteral("about:blank"));

    applyCreationLook(m_memoState->record(), logicalDpiY());
    m_memoState->apply(false);

    const QString path = m_stateFilePath();
    // What a write killed midway left beside the state file.
    removeStaleStateTemporaries(path);
    if (stateFileExists(path)) {
        loadState(path);
        return;
    }
    Memo1->lines().clear();
    for (const QString &line : starterDocumentLines())
        Memo1->lines().add(line);
}

ReadContext TForm1::readContext() const
{
    ReadContext context;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->objectName().isEmpty())
            context.windowNames.append(window->objectName());
    }
    for (const QObject *component : components()) {
        if (component != Memo1)
            context.componentNames.append(component->objectName());
    }
    context.pixelsPerInch = logicalDpiY();
    context.decodeAnsi = [](QByteArrayView bytes) { return CodePage::system().decode(bytes); };
    return context;
}

void TForm1::loadState(const QString &path)
{
    const ReadContext context = readContext();
    MemoRecord &memo = m_memoState->record();
    // Whatever the read applied before a failure stays applied.
    auto show = [&] {
        m_memoState->apply(true);
        setEditorWidth(memo.width);
    };
    // The lines go straight into one text for the pane, no string per line.
    memo.joinedLines.wanted = true;
    memo.joinedLines.capacity = Memo1->capacity();
    try {
        loadStateFile(path, memo, context);
    } catch (...) {
        show();
        throw;
    }
    show();
    // The pane holds the stored lines now, and captureLines takes them back for a write:
    // kept in the record too, a big text would take twice its memory all session.
    memo.lines = QStringList();
    arrangeTabOrder();
}

void TForm1::FormClose()
{
    m_memoState->captureLines();
    saveStateFile(m_stateFilePath(), m_memoState->record());
}

void TForm1::Action1Execute()
{
    // The page's relative addresses lead beside the file the text came from.
    if (const QString file = openAction(*OpenDialog1, *Memo1); !file.isEmpty())
        WebBrowser1->setDocumentFolder(QFileInfo(file).absolutePath());
}

void TForm1::Action2Execute()
{
    if (const QString file = saveAction(*SaveDialog1, *Memo1); !file.isEmpty())
        WebBrowser1->setDocumentFolder(QFileInfo(file).absolutePath());
}

void TForm1::Action3Execute()
{
    // The page gets the very bytes a save would write, and is told their code page.
    const CodePage &codePage = CodePage::system();
    const quint64 render = ++m_renderGeneration;
    m_pageTools->documentRendered(Memo1->document()->buffer());
    if (Memo1->lines().length() < offThreadRenderUnits) {
        WebBrowser1->loadDocument(Memo1->lines().toBytes(codePage), codePage.webCharset());
        return;
    }
    // A big text is encoded from a snapshot on a thread of its own, as the background writer
    // does, so the window keeps answering; its page loads once the bytes are ready, unless a
    // later render came first.
    struct Job
    {
        TextLines lines;
        QByteArray bytes;
    };
    // The handler below keeps a share of the job until the thread object goes, so the lines are
    // let go on the GUI thread, after the encoder's last read (as the background writer does).
    auto job = std::make_shared<Job>(Job{Memo1->document()->buffer().snapshot(), {}});
    QThread *encoder = QThread::create([job, &codePage] { job->bytes = job->lines.toBytes(codePage); });
    encoder->setParent(this);
    connect(encoder, &QThread::finished, encoder, &QObject::deleteLater);
    connect(encoder, &QThread::finished, this, [this, job, render, &codePage] {
        if (render == m_renderGeneration)
            WebBrowser1->loadDocument(std::exchange(job->bytes, {}), codePage.webCharset());
    });
    encoder->start();
}

namespace {

// A size within a control's constraints; 0 sets no limit, and the minimum wins.
int constrained(int size, int minSize, int maxSize)
{
    if (minSize > 0 && size < minSize)
        return minSize;
    if (maxSize > 0 && size > maxSize)
        return maxSize;
    return size;
}

} // namespace

void TForm1::arrangeTabOrder()
{
    // The window's children in their TabOrder: the browser host panel, the button bar, and
    // the editor pane at its stored place among them (last when out of range).
    QList<QList<QWidget *>> stops{{WebBrowser1}, {Button1, Button2, Button3}};
    const int order = m_memoState->record().tabOrder;
    stops.insert(order >= 0 && order < stops.size() ? order : stops.size(), {Memo1});
    QWidget *previous = nullptr;
    for (const QList<QWidget *> &group : std::as_const(stops)) {
        for (QWidget *stop : group) {
            if (previous)
                setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void TForm1::setEditorWidth(int width)
{
    const ConstraintsRecord &limits = m_memoState->record().constraints;
    m_editorWidth = constrained(std::max(0, width), limits.minWidth, limits.maxWidth);
    layoutControls();
}

void TForm1::editorMovedBySplitter(int width)
{
    setEditorWidth(width);
    // A drag moves the pane itself, so its explicit bounds follow.
    m_memoState->record().setBounds(0, ButtonBarHeight, m_editorWidth, Memo1->height());
    if (m_autoSave)
        m_autoSave->stateChanged();
}

void TForm1::layoutControls()
{
    const int w = width();
    const int h = height();
    const int bodyHeight = std::max(0, h - ButtonBarHeight);
    Panel3->setGeometry(0, 0, w, ButtonBarHeight);
    Button1->setGeometry(Button1Left, ButtonTop, ButtonWidth, ButtonHeight);
    Button2->setGeometry(Button2Left, ButtonTop, ButtonWidth, ButtonHeight);
    Button3->setGeometry(w - Button3RightOffset, ButtonTop, ButtonWidth, ButtonHeight);
    if (m_position)
        m_position->place(Button2->geometry(), Button3->geometry());
    if (m_pageTools)
        m_pageTools->placeIndicator(Button2->geometry(), m_position ? m_position->geometry() : Button3->geometry());
    // The editor keeps its width where the window has room for it; otherwise it gives way up
    // to the splitter's own limit, so the splitter and a pixel of the browser pane stay in reach.
    int shownWidth = std::clamp(w - Splitter1->minSize() - TSplitter::DefaultWidth, 0, m_editorWidth);
    int editorHeight = bodyHeight;
    if (m_memoState) {
        const ConstraintsRecord &limits = m_memoState->record().constraints;
        editorHeight = constrained(bodyHeight, limits.minHeight, limits.maxHeight);
    }
    Memo1->setGeometry(0, ButtonBarHeight, shownWidth, editorHeight);
    // A hidden pane takes no room: the splitter moves to the left edge.
    if (Memo1->isHidden())
        shownWidth = 0;
    Splitter1->setGeometry(shownWidth, ButtonBarHeight, TSplitter::DefaultWidth, bodyHeight);
    const int browserLeft = shownWidth + TSplitter::DefaultWidth;
    Panel1->setGeometry(std::min(browserLeft, w), ButtonBarHeight, std::max(0, w - browserLeft), bodyHeight);
    WebBrowser1->setGeometry(0, 0, Panel1->width(), Panel1->height());
    if (m_memoState)
        m_memoState->record().setLayoutBounds(0, ButtonBarHeight, m_editorWidth, editorHeight);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void TForm1::centreOnDesktop()
{
    // The virtual desktop: all screens together, so the window may straddle two of them.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Not mapped yet, so the frame is not known: the window manager is asked for it, and the
    // window goes where its outer size is centred, with no second move once it shows. Until
    // the frame is known, a move places the client area.
    const QMargins frame = expectedFrameExtents(windowHandle());
    const QPoint outerTopLeft = centredPosition(screen->virtualGeometry(), size().grownBy(frame));
    move(outerTopLeft + QPoint(frame.left(), frame.top()));
}

void TForm1::showEvent(QShowEvent *event)
{
    if (m_centreAtFirstShow) {
        m_centreAtFirstShow = false;
        centreOnDesktop();
    }
    QWidget::showEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Only keys nobody else used arrive here: the focused control, and the web page
    // while the browser pane has the focus, had them first.
    bool executed = false;
    Application::guard(this, [&] { executed = ActionList1->isShortCut(*event); });
    if (executed || m_pageTools->handleKey(*event) || m_editorTools->handleKey(*event) ||
        m_paneSettings->handleKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A page's box open now would otherwise hold the program.
    WebBrowser1->dismissScriptDialogs();
    if (Application::guard(this, [this] { FormClose(); })) {
        event->accept();
        m_pageTools->closeTools();
    } else {
        event->ignore();
    }
}

} // namespace tess
