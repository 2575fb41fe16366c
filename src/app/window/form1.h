#pragma once
// The main window: button bar on top, editor pane on the left, splitter, browser pane.

#include "button.h"
#include "panel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tess {

class AutoSave;
class TAction;
class TActionList;
class EditorTools;
class PaneSettings;
class PositionIndicator;
class MemoBinding;
class PageTools;
class TMemo;
class TOpenDialog;
class TSaveDialog;
class TSplitter;
class TWebBrowser;
struct ReadContext;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Layout at 96 pixels per inch; Qt's device-independent pixels stand in for them.
    static constexpr int DesignClientWidth = 737;
    static constexpr int DesignClientHeight = 411;
    static constexpr int ButtonBarHeight = 29;
    static constexpr int DesignEditorWidth = 393;

    // The state file's path is asked for afresh when the window is created and at every close.
    explicit TForm1(std::function<QString()> stateFilePath, QWidget *parent = nullptr);
    explicit TForm1(const QString &stateFilePath, QWidget *parent = nullptr);
    ~TForm1() override;

    TPanel *Panel1;
    TSplitter *Splitter1;
    TWebBrowser *WebBrowser1;
    TOpenDialog *OpenDialog1;
    TSaveDialog *SaveDialog1;
    TActionList *ActionList1;
    TAction *Action1;
    TAction *Action2;
    TAction *Action3;
    TPanel *Panel3;
    TButton *Button1;
    TButton *Button2;
    TButton *Button3;
    TMemo *Memo1;

    // The components above, in their order.
    QList<QObject *> components() const;

    // The editor pane's width, which the layout keeps when the window is resized.
    int editorWidth() const { return m_editorWidth; }
    void setEditorWidth(int width);

    // The editor pane's stored properties, as the state file holds them.
    MemoBinding &memoState() { return *m_memoState; }

    // Developer tools and the script error count.
    PageTools &pageTools() { return *m_pageTools; }
    // Find, replace and go to a line in the editor pane.
    EditorTools &editorTools() { return *m_editorTools; }
    PaneSettings &paneSettings() { return *m_paneSettings; }
    PositionIndicator &positionIndicator() { return *m_position; }

    // The background writer of the state file; null once deleted.
    AutoSave *autoSave() const;

public Q_SLOTS:
    void FormCreate();
    void FormClose();
    void Action1Execute();
    void Action2Execute();
    void Action3Execute();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createComponents();
    void layoutControls();
    void arrangeTabOrder();
    void centreOnDesktop();
    void editorMovedBySplitter(int width);
    void loadState(const QString &path);
    ReadContext readContext() const;

    std::function<QString()> m_stateFilePath;
    MemoBinding *m_memoState = nullptr;
    PageTools *m_pageTools = nullptr;
    QPointer<AutoSave> m_autoSave;
    EditorTools *m_editorTools = nullptr;
    PaneSettings *m_paneSettings = nullptr;
    PositionIndicator *m_position = nullptr;
    int m_editorWidth = DesignEditorWidth;
    bool m_centreAtFirstShow = false;
    // Renders started; the bytes of one that is not the last are never loaded.
    quint64 m_renderGeneration = 0;
    // From this many units on, a render's encode runs off the GUI thread.
    static constexpr qsizetype offThreadRenderUnits = qsizetype{1} << 20;
};

} // namespace tess
