#include "form1.h"

#include "actions.h"
#include "application.h"
#include "autosave.h"
#include "codepage.h"
#include "fileactions.h"
#include "filedialogs.h"
#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"
#include "readcontext.h"
#include "statefile.h"
#include "splitter.h"
#include "starterdocument.h"
#include "webbrowser.h"
#include "webengineguard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace tess {

namespace {

constexpr TColor EditorBackground = 0x00424142; // dark grey
constexpr TColor EditorTextColour = 0x00C6C7C6; // light grey
constexpr int ButtonTop = 3;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int Button1Left = 8;
constexpr int Button2Left = 89;
constexpr int Button3RightOffset = 81; // its left edge is the bar's width minus this

} // namespace

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void TButton::setAction(TAction *action)
{
    auto sync = [this, action] {
        setText(action->text());
        setEnabled(action->isEnabled());
        setVisible(action->isVisible());
    };
    sync();
    connect(action, &QAction::changed, this, sync);
    connect(this, &QPushButton::clicked, action, [action] { action->execute(); });
}

TForm1::TForm1(QString stateFilePath, QWidget *parent)
    : QWidget(parent)
    , m_stateFilePath(std::move(stateFilePath))
{
    createComponents();
    // The creation handler runs once construction is complete; what it raises is
    // reported and the window opens all the same.
    Application::guard(this, [this] { FormCreate(); });
    // Only now: filling the pane at start is no edit to write back.
    new AutoSave(*this, *Memo1, *m_memoState, m_stateFilePath);
}

TForm1::~TForm1() = default;

void TForm1::createComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    windowFont.setStyleHint(QFont::SansSerif);
    setFont(windowFont);
    resize(DesignClientWidth, DesignClientHeight);

    // Creation order of the form description.
    Splitter1 = new TSplitter(this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    checkWebEngineCanStart();
    WebBrowser1 = new TWebBrowser(Panel1);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    Panel3 = new TPanel(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Button1 = new TButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new TButton(Panel3);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new TButton(Panel3);
    Button3->setObjectName(QStringLiteral("Button3"));
    Memo1 = new TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    ActionList1 = new TActionList(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    Action1 = new TAction(QStringLiteral("打开(F3)"), 114, ActionList1);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action2 = new TAction(QStringLiteral("保存(F4)"), 115, ActionList1);
    Action2->setObjectName(QStringLiteral("Action2"));
    Action3 = new TAction(QStringLiteral("呈现(F5)"), 116, ActionList1);
    Action3->setObjectName(QStringLiteral("Action3"));
    for (TAction *a : {Action1, Action2, Action3})
        ActionList1->add(a);
    Action1->setOnExecute([this] { Action1Execute(); });
    Action2->setOnExecute([this] { Action2Execute(); });
    Action3->setOnExecute([this] { Action3Execute(); });
    Button1->setAction(Action1);
    Button2->setAction(Action2);
    Button3->setAction(Action3);

    // The form description's own values for the editor pane, before FormCreate.
    m_memoState = new MemoBinding(*Memo1, *this);
    m_memoState->apply(true);
    m_memoState->record().windowCreated();

    Splitter1->setControl(Memo1);
    Splitter1->setMinSize(1);
    connect(Splitter1, &TSplitter::moved, this, &TForm1::editorMovedBySplitter);

    // Tab stops: browser pane, the three buttons, editor pane.
    setTabOrder(WebBrowser1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Memo1);
    layoutControls();
}

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("Tessaline"));
    m_centreAtFirstShow = true;
    WebBrowser1->Navigate(QStringLiteral("about:blank"));

    MemoRecord &memo = m_memoState->record();
    memo.scrollBars = TScrollStyle::ssBoth;
    memo.color = EditorBackground;
    memo.font.name = QStringLiteral("Fixedsys");
    memo.font.height = -mulDiv(10, logicalDpiY(), 72);
    memo.font.color = EditorTextColour;
    m_memoState->apply(false);

    if (stateFileExists(m_stateFilePath)) {
        loadState();
        return;
    }
    Memo1->lines().clear();
    for (const QString &line : starterDocumentLines())
        Memo1->lines().add(line);
}

void TForm1::loadState()
{
    ReadContext context;
    context.pixelsPerInch = logicalDpiY();
    context.decodeAnsi = [](QByteArrayView bytes) { return CodePage::system().decode(bytes); };
    MemoRecord &memo = m_memoState->record();
    // Whatever the read applied before a failure stays applied.
    auto show = [&] {
        m_memoState->apply(true);
        setEditorWidth(memo.width);
    };
    try {
        loadStateFile(m_stateFilePath, memo, context);
    } catch (...) {
        show();
        throw;
    }
    show();
}

void TForm1::FormClose()
{
    m_memoState->captureLines();
    saveStateFile(m_stateFilePath, m_memoState->record());
}

void TForm1::Action1Execute()
{
    openAction(*OpenDialog1, *Memo1);
}

void TForm1::Action2Execute()
{
    saveAction(*SaveDialog1, *Memo1);
}

void TForm1::Action3Execute()
{
    // The page gets the very bytes a save would write, and is told their code page.
    const CodePage &codePage = CodePage::system();
    WebBrowser1->loadDocument(Memo1->lines().toBytes(codePage), codePage.webCharset());
}

void TForm1::setEditorWidth(int width)
{
    m_editorWidth = std::max(0, width);
    layoutControls();
}

void TForm1::editorMovedBySplitter(int width)
{
    setEditorWidth(width);
    // A drag moves the pane itself, so its explicit bounds follow.
    m_memoState->record().setBounds(0, ButtonBarHeight, m_editorWidth, std::max(0, height() - ButtonBarHeight));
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
    // The editor keeps its width where the window has room for it; otherwise it gives way up
    // to the splitter's own limit, so the splitter and a pixel of the browser pane stay in reach.
    const int shownWidth = std::clamp(w - Splitter1->minSize() - TSplitter::DefaultWidth, 0, m_editorWidth);
    Memo1->setGeometry(0, ButtonBarHeight, shownWidth, bodyHeight);
    Splitter1->setGeometry(shownWidth, ButtonBarHeight, TSplitter::DefaultWidth, bodyHeight);
    const int browserLeft = shownWidth + TSplitter::DefaultWidth;
    Panel1->setGeometry(std::min(browserLeft, w), ButtonBarHeight, std::max(0, w - browserLeft), bodyHeight);
    WebBrowser1->setGeometry(0, 0, Panel1->width(), Panel1->height());
    if (m_memoState)
        m_memoState->record().setLayoutBounds(0, ButtonBarHeight, m_editorWidth, bodyHeight);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

QPoint centredPosition(const QRect &desktop, const QSize &outer)
{
    // Integer halves rounded toward zero, then clamped at the desktop's left and top only.
    const int left = desktop.width() / 2 + desktop.left() - outer.width() / 2;
    const int top = desktop.height() / 2 + desktop.top() - outer.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

void TForm1::centreOnDesktop()
{
    // The virtual desktop: all screens together, so the window may straddle two of them.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(centredPosition(screen->virtualGeometry(), frameGeometry().size()));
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
    if (executed) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (Application::guard(this, [this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

} // namespace tess
