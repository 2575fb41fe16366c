#include "textviewaccessible.h"

#include "motion.h"
#include "textview.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace tess::editor {

namespace {
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object && object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView *>(object));
    return nullptr;
}
} // namespace

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

TextViewAccessible::TextViewAccessible(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

TextView *TextViewAccessible::view() const
{
    return static_cast<TextView *>(widget());
}

void *TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return view()->toPlainText();
    return QAccessibleWidget::text(t);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.editable = !view()->isReadOnly();
    s.readOnly = view()->isReadOnly();
    s.selectableText = true;
    return s;
}

void TextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor c = view()->textCursor();
    if (selectionIndex != 0 || !c.hasSelection())
        return;
    *startOffset = c.selectionStart();
    *endOffset = c.selectionEnd();
}

int TextViewAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor c = view()->textCursor();
    c.clearSelection();
    view()->setTextCursor(c);
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int last = characterCount();
    QTextCursor c = view()->textCursor();
    c.setPosition(std::clamp(startOffset, 0, last));
    c.setPosition(std::clamp(endOffset, 0, last), QTextCursor::KeepAnchor);
    view()->setTextCursor(c);
}

int TextViewAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void TextViewAccessible::setCursorPosition(int position)
{
    QTextCursor c = view()->textCursor();
    c.setPosition(std::clamp(position, 0, characterCount()));
    view()->setTextCursor(c);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    const int last = characterCount();
    return documentText(*view()->document(), std::clamp(startOffset, 0, last), std::clamp(endOffset, 0, last));
}

int TextViewAccessible::characterCount() const
{
    return view()->document()->characterCount() - 1;
}

QRect TextViewAccessible::characterRect(int offset) const
{
    TextView *v = view();
    QRect r = v->positionRect(std::clamp(offset, 0, characterCount()));
    r.setWidth(std::max(1, v->fontMetrics().averageCharWidth()));
    return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    TextView *v = view();
    return v->positionAt(v->viewport()->mapFromGlobal(point));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    setCursorPosition(startIndex);
}

QString TextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (view()->isReadOnly())
        return;
    const int last = characterCount();
    QTextCursor c(view()->document());
    c.setPosition(std::clamp(startOffset, 0, last));
    c.setPosition(std::clamp(endOffset, 0, last), QTextCursor::KeepAnchor);
    c.insertText(text);
}

} // namespace tess::editor
