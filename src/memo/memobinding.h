#pragma once
// Keeps the editor pane's record (every stored property) and the editor widget in
// step: what the record holds is shown by the widget, and the widget's lines and
// bounds go back into the record before it is written.

#include "memorecord.h"

#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;

namespace tess {

class TMemo;

class MemoBinding : public QObject
{
    Q_OBJECT
public:
    // parentWidget stands for the pane's parent: its colour and font are what the
    // Parent... properties take over.
    MemoBinding(TMemo &memo, QWidget &parentWidget);

    MemoRecord &record() { return m_record; }
    const MemoRecord &record() const { return m_record; }

    // Shows every property of the record on the widget; with withLines, the record's lines
    // replace the pane's (as clearing and adding each would).
    void apply(bool withLines);
    // Reads the pane's lines back into the record.
    void captureLines();

private:
    void applyLook();
    void applyBehaviour();

    TMemo &m_memo;
    QWidget &m_parent;
    MemoRecord m_record;
};

// A TColor as Qt sees it: system colours come from the application's palette.
QColor toQColor(TColor color);
// The palette role a system colour of the colour identifiers takes; none for other values.
std::optional<QPalette::ColorRole> systemColourRole(TColor color);
// The font a record describes (the height in pixels; negative for the character height).
QFont toQFont(const FontRecord &font);

} // namespace tess
