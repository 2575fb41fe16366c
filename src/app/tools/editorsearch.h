#pragma once

#include "textsearch.h"

#include <QObject>

#include <optional>

namespace tess {

class TMemo;

// Find and replace in the editor pane, over the pane's own lines (no copy of the text): the
// pane is asked for its selection, its lines and its buffer, where replacements are made.
class EditorSearch : public QObject
{
    Q_OBJECT
public:
    explicit EditorSearch(TMemo &memo, QObject *parent = nullptr);

    // Selects the next match after the selection (before it, backward). A match out of view is
    // scrolled to the middle third of it.
    std::optional<SearchMatch> find(const SearchPattern &pattern);
    // Replaces the selection when it is a match, then finds the next one. Raises
    // EInvalidOperation when the replacement would not fit the pane.
    std::optional<SearchMatch> replace(const SearchPattern &pattern, const QString &replacement);
    // Replaces every match as one undo step, the view staying where it was; the count replaced.
    // Raises EInvalidOperation, replacing nothing, when the result would not fit the pane.
    qsizetype replaceAll(const SearchPattern &pattern, const QString &replacement);

    // The most editor-text units the pane takes from the user.
    qsizetype limit() const;
    static QString tooLongMessage(qsizetype limit);

private:
    void select(const SearchMatch &match);

    TMemo &m_memo;
};

} // namespace tess
