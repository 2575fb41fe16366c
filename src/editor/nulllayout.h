#pragma once

#include <QAbstractTextDocumentLayout>

#include <functional>
#include <utility>

namespace tess::editor {

// A document layout that lays out nothing. Left with its own, a document builds a full layout
// of everything the first time anything asks for one; and without any layout it reports no
// changes at all. The view lays out what it shows itself.
class NullLayout : public QAbstractTextDocumentLayout
{
public:
    explicit NullLayout(QTextDocument *doc, std::function<void()> onChange = {})
        : QAbstractTextDocumentLayout(doc), m_onChange(std::move(onChange))
    {
    }
    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    // Also called when the default text option or font changes, without a content change.
    void documentChanged(int, int, int) override
    {
        if (m_onChange)
            m_onChange();
    }

private:
    std::function<void()> m_onChange;
};

} // namespace tess::editor
