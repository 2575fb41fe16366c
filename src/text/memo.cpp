#include "memo.h"

namespace tess {

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_lines(*this)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

// Placeholder line logic; replaced by the full editor-text rules.
QString TMemoStrings::text() const
{
    QString t = m_memo.toPlainText();
    t.replace(u'\n', QStringLiteral("\r\n"));
    return t;
}

void TMemoStrings::setText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_memo.setPlainText(t);
}

int TMemoStrings::count() const
{
    const QString t = text();
    if (t.isEmpty())
        return 0;
    auto n = static_cast<int>(t.count(QStringLiteral("\r\n")));
    return t.endsWith(QStringLiteral("\r\n")) ? n : n + 1;
}

QString TMemoStrings::strings(int index) const
{
    const QStringList l = text().split(QStringLiteral("\r\n"));
    return index >= 0 && index < l.size() ? l.at(index) : QString();
}

void TMemoStrings::insert(int index, const QString &line)
{
    QStringList l = text().split(QStringLiteral("\r\n"));
    if (index < 0)
        return;
    if (index < l.size()) {
        l.insert(index, line);
    } else if (index == l.size() && !l.last().isEmpty()) {
        l.append(line);
    } else {
        return;
    }
    setText(l.join(QStringLiteral("\r\n")));
}

int TMemoStrings::add(const QString &line)
{
    const int n = count();
    insert(n, line);
    return n;
}

void TMemoStrings::clear()
{
    m_memo.clear();
}

} // namespace tess
