#pragma once

#include "textsearch.h"

#include <QObject>

namespace tess {

class TMemo;
struct TextPlace;

// Find and replace in the editor pane. The search runs over a copy of the editor's text, kept
// until the text changes or release() is called; the pane is asked only for its selection and
// for one replacement of a range.
class EditorSearch : public QObject
{
    Q_OBJECT
public:
    explicit EditorSearch(TMemo &memo, QObject *parent = nullptr);

    // Selects the next match after the selection (before it, backward) and scrolls it into view.
    SearchHit find(const QString &needle, const SearchOptions &options);
    // Replaces the selection when it is a match, then finds the next one.
    SearchHit replace(const QString &needle, const QString &replacement, const SearchOptions &options);
    // Replaces every match as one undo step; the count replaced.
    qsizetype replaceAll(const QString &needle, const QString &replacement, bool matchCase);
    // Drops the copy of the text.
    void release();

private:
    const QString &text();
    qsizetype offsetOf(const TextPlace &place);
    TextPlace placeAt(qsizetype offset);
    void select(qsizetype start, qsizetype end);

    TMemo &m_memo;
    QString m_text;
    LineIndex m_lines;
    bool m_current = false;
};

} // namespace tess
