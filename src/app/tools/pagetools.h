#pragma once

#include "textbuffer.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QKeyEvent;
class QRect;
class QWidget;

namespace tess {

class DevToolsWindow;
class ErrorIndicator;
class TWebBrowser;

// What lets the user see into the rendered page: the developer tools window (F12 or
// Ctrl+Shift+I when the page leaves them unused, "Inspect" in the page's menu) and the
// error count in the button bar.
class PageTools : public QObject
{
    Q_OBJECT
public:
    PageTools(TWebBrowser &browser, QWidget &buttonBar, QObject *parent);
    ~PageTools() override;

    // Opens the tools for a key that asks for them; true when it did.
    bool handleKey(const QKeyEvent &event);
    void openTools();
    void closeTools();
    void placeIndicator(const QRect &after, const QRect &before);
    // The list of the current document's errors, as a menu at a global point.
    void showErrorList(const QPoint &at);

    // The text of buffer, as it is now, goes to the page: the errors of that page lead into it.
    void documentRendered(TextBuffer &buffer);
    // Where the document's error at line and column (from 1, as the page counts them) is now in
    // the editor, from 1; lost when its line was deleted. {0, 0} when it has no mark.
    struct Place
    {
        int line = 0;
        int column = 0;
        bool lost = false;
    };
    Place errorPlace(int line, int column) const;

    ErrorIndicator *indicator() const { return m_indicator; }
    // Null until the tools are first opened.
    DevToolsWindow *toolsWindow() const { return m_tools.get(); }

Q_SIGNALS:
    // An error of the document was chosen from the list: its line and column, from 1 (0: not known).
    void errorChosen(int line, int column);

private:
    void markErrors();
    void dropMarks();
    void noteEdit(const EditRange &range);

    TWebBrowser &m_browser;
    // The rendered text's buffer; the errors' places are marks in it, keyed by the place the
    // page gave, made as the errors arrive. Edits between the render and an error's arrival
    // are kept as line ranges, through which its line is brought to now.
    QPointer<TextBuffer> m_buffer;
    QMetaObject::Connection m_edits;
    std::map<std::pair<int, int>, TextBuffer::Mark> m_marks;
    std::vector<EditRange> m_editsSinceRender;
    bool m_editsOverflowed = false;
    ErrorIndicator *m_indicator;
    std::unique_ptr<DevToolsWindow> m_tools;
};

} // namespace tess
