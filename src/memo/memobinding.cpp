/*
 * Carries the properties held in m_record onto the live memo widget, and brings the pane's lines
 * back into the record. apply() sets the look first, then the behaviour, the object name and, if
 * asked, the text; captureLines() goes the other way for the lines alone. The free functions turn
 * stored colour, font and cursor values into Qt ones, with a fallback for values they don't know.
 * Nothing here watches the record or the palettes, so a change in either shows only after another
 * apply().
 */
#include "memobinding.h"

#include "memo.h"
#include "memoproperties.h"
#include "readcontext.h"

#include <QApplication>
#include <QPalette>
#include <QTextOption>

#include <algorithm>
#include <optional>
#include <utility>

namespace tess {

namespace {

// Every bit of the top byte must be set for a value to count as a system colour; 0x80000001, with
// one bit set, is read as plain RGB.
constexpr std::uint32_t SystemColourFlag = 0xFF000000u;

// The shape each cursor value shows over the pane; crDefault and values not listed show the
// text cursor of an edit control, crNone none.
struct CursorShapeRow
{
    std::int32_t cursor;
    Qt::CursorShape shape;
};
// Searched by value, so the order of the rows is free. Shapes repeat (-11 and -17 both show the
// wait cursor), so a shape can't be mapped back to one value.
constexpr CursorShapeRow cursorShapes[] = {
    {0, Qt::IBeamCursor}, // crDefault
    {-2, Qt::ArrowCursor}, // crArrow
    {-3, Qt::CrossCursor}, // crCross
    {-4, Qt::IBeamCursor}, // crIBeam
    {-6, Qt::SizeBDiagCursor}, // crSizeNESW
    {-7, Qt::SizeVerCursor}, // crSizeNS
    {-8, Qt::SizeFDiagCursor}, // crSizeNWSE
    {-9, Qt::SizeHorCursor}, // crSizeWE
    {-10, Qt::UpArrowCursor}, // crUpArrow
    {-11, Qt::WaitCursor}, // crHourGlass
    {-12, Qt::DragMoveCursor}, // crDrag
    {-13, Qt::ForbiddenCursor}, // crNoDrop
    {-14, Qt::SplitHCursor}, // crHSplit
    {-15, Qt::SplitVCursor}, // crVSplit
    {-16, Qt::DragCopyCursor}, // crMultiDrag
    {-17, Qt::WaitCursor}, // crSQLWait
    {-18, Qt::ForbiddenCursor}, // crNo
    {-19, Qt::BusyCursor}, // crAppStart
    {-20, Qt::WhatsThisCursor}, // crHelp
    {-21, Qt::PointingHandCursor}, // crHandPoint
    {-22, Qt::SizeAllCursor}, // crSizeAll, crSize
};

Qt::CursorShape cursorShape(std::int32_t cursor)
{
    // crNone has no row in the table; without this test it would fall through to the text cursor.
    if (cursor == crNone)
        return Qt::BlankCursor;
    for (const CursorShapeRow &row : cursorShapes) {
        if (row.cursor == cursor)
            return row.shape;
    }
    return Qt::IBeamCursor;
}

// The palette role that stands in for each system colour of the colour identifiers.
struct SystemColourRole
{
    std::string_view name;
    QPalette::ColorRole role;
};
// Keyed by identifier name, which must match the spelling in colourIdentifiers() exactly, case
// included. A system colour without a row here ends up as the Window colour in toQColor().
constexpr SystemColourRole systemColourRoles[] = {
    {"clScrollBar", QPalette::Window},
    {"clBackground", QPalette::Window},
    {"clActiveCaption", QPalette::Highlight},
    {"clInactiveCaption", QPalette::Window},
    {"clMenu", QPalette::Window},
    {"clWindow", QPalette::Base},
    {"clWindowFrame", QPalette::Shadow},
    {"clMenuText", QPalette::Text},
    {"clWindowText", QPalette::Text},
    {"clCaptionText", QPalette::HighlightedText},
    {"clActiveBorder", QPalette::Window},
    {"clInactiveBorder", QPalette::Window},
    {"clAppWorkSpace", QPalette::Mid},
    {"clHighlight", QPalette::Highlight},
    {"clHighlightText", QPalette::HighlightedText},
    {"clBtnFace", QPalette::Button},
    {"clBtnShadow", QPalette::Mid},
    {"clGrayText", QPalette::PlaceholderText},
    {"clBtnText", QPalette::ButtonText},
    {"clInactiveCaptionText", QPalette::PlaceholderText},
    {"clBtnHighlight", QPalette::Light},
    {"cl3DDkShadow", QPalette::Shadow},
    {"cl3DLight", QPalette::Midlight},
    {"clInfoText", QPalette::ToolTipText},
    {"clInfoBk", QPalette::ToolTipBase},
    {"clHotLight", QPalette::Link},
    {"clGradientActiveCaption", QPalette::Highlight},
    {"clGradientInactiveCaption", QPalette::Window},
    {"clMenuHighlight", QPalette::Highlight},
    {"clMenuBar", QPalette::Window},
};

bool isFixedPitchFamily(const QString &family)
{
    // Whole names are compared, ignoring case: "courier new" matches, "Courier New Bold" does not.
    static const QStringList fixed{QStringLiteral("Fixedsys"), QStringLiteral("Terminal"),
                                   QStringLiteral("Courier"),  QStringLiteral("Courier New"),
                                   QStringLiteral("Consolas"), QStringLiteral("Lucida Console")};
    return fixed.contains(family, Qt::CaseInsensitive);
}

} // namespace

// Goes from value to name, then from name to role. The result is empty in two cases: no identifier
// has the value, or its name has no row in systemColourRoles.
std::optional<QPalette::ColorRole> systemColourRole(TColor color)
{
    const auto identifiers = colourIdentifiers();
    const auto ident =
        std::find_if(identifiers.begin(), identifiers.end(), [color](const IdentPair &i) { return i.value == color; });
    if (ident == identifiers.end())
        return std::nullopt;
    for (const SystemColourRole &s : systemColourRoles) {
        if (s.name == ident->name)
            return s.role;
    }
    return std::nullopt;
}

QColor toQColor(TColor color)
{
    // Unsigned, so that the mask and the shifts work on the plain bits even for a negative colour
    // value.
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & SystemColourFlag) == SystemColourFlag)
        return QApplication::palette().color(systemColourRole(color).value_or(QPalette::Window));
    // Red is in the lowest byte, the reverse of the usual RRGGBB: 0x00FF8000 gives red 0, green
    // 128, blue 255.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

QFont toQFont(const FontRecord &font)
{
    QFont f(font.name);
    // Fonts of the other platform that are missing here fall back by kind.
    if (font.pitch == TFontPitch::fpFixed || (font.pitch == TFontPitch::fpDefault && isFixedPitchFamily(font.name))) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    } else {
        f.setStyleHint(QFont::SansSerif);
    }
    // Only the magnitude counts: -16 and 16 both give 16 pixels. With 0 no size is set and QFont's
    // default stays.
    if (font.height != 0)
        f.setPixelSize(std::max(1, std::abs(font.height)));
    f.setBold(hasMember(font.style, TFontStyle::fsBold));
    f.setItalic(hasMember(font.style, TFontStyle::fsItalic));
    f.setUnderline(hasMember(font.style, TFontStyle::fsUnderline));
    f.setStrikeOut(hasMember(font.style, TFontStyle::fsStrikeOut));
    return f;
}

// The memo is the QObject parent and so deletes the binding with itself. The parent widget is only
// referenced, and must be alive whenever the look is applied.
MemoBinding::MemoBinding(TMemo &memo, QWidget &parentWidget)
    : QObject(&memo)
    , m_memo(memo)
    , m_parent(parentWidget)
{
}

// Without withLines the text is left alone, so properties can be applied again without losing what
// the user typed.
void MemoBinding::apply(bool withLines)
{
    applyLook();
    applyBehaviour();
    m_memo.setObjectName(m_record.name);
    if (withLines) {
        // Joined lines are handed over once, and the next read joins again only when asked.
        JoinedLines joined = std::exchange(m_record.joinedLines, JoinedLines());
        // Joined text, when it was read, wins over m_record.lines. Its string is moved into the
        // pane, so it can't be used after this call.
        if (joined.read)
            m_memo.lines().assignJoined(std::move(joined.text), joined.tooLarge);
        else
            m_memo.lines().assign(m_record.lines);
    }
}

void MemoBinding::applyLook()
{
    const MemoRecord &r = m_record;
    // A QFont carries no colour, so with parentFont the font comes from the parent widget but the
    // text colour from ParentValues.
    const FontRecord &font = r.parentFont ? ParentValues{}.font : r.font;
    m_memo.setFont(r.parentFont ? m_parent.font() : toQFont(font));

    QPalette pal = m_memo.palette();
    const QColor background = r.parentColor ? m_parent.palette().color(QPalette::Window) : toQColor(r.color);
    const QColor text = toQColor(font.color);
    // The Disabled group is left out, so a disabled pane keeps the colours its palette already had
    // for that state.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Text, text);
    }
    // HideSelection: without the focus the selection looks like the rest of the text.
    const QPalette app = QApplication::palette();
    // Both outcomes are written each time, so clearing hideSelection undoes an earlier apply. The
    // visible colours come from the application's active group, which makes the selection look the
    // same with and without focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 r.hideSelection ? background : app.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 r.hideSelection ? text : app.color(QPalette::Active, QPalette::HighlightedText));
    m_memo.setPalette(pal);

    const bool horizontal = r.scrollBars == TScrollStyle::ssHorizontal || r.scrollBars == TScrollStyle::ssBoth;
    const bool vertical = r.scrollBars == TScrollStyle::ssVertical || r.scrollBars == TScrollStyle::ssBoth;
    // The record alone decides: a chosen bar shows even when the text fits, and one not chosen
    // never appears, however long the text.
    m_memo.setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_memo.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means sideways scrolling: word wrap then has no effect.
    m_memo.setLineWrapMode(r.wordWrap && !horizontal ? TMemo::WidgetWidth : TMemo::NoWrap);

    m_memo.setFrameShape(r.borderStyle == TBorderStyle::bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    // Works on a copy of the document's option, so settings other than the alignment survive; the
    // change counts only once the copy is set back below.
    QTextOption option = m_memo.document()->defaultTextOption();
    switch (r.alignment) {
    case TAlignment::taLeftJustify: option.setAlignment(Qt::AlignLeft); break;
    case TAlignment::taRightJustify: option.setAlignment(Qt::AlignRight); break;
    case TAlignment::taCenter: option.setAlignment(Qt::AlignHCenter); break;
    }
    m_memo.document()->setDefaultTextOption(option);
}

void MemoBinding::applyBehaviour()
{
    const MemoRecord &r = m_record;
    m_memo.setReadOnly(r.readOnly);
    const CharCase charCase = r.charCase == TEditCharCase::ecUpperCase   ? CharCase::Upper
                              : r.charCase == TEditCharCase::ecLowerCase ? CharCase::Lower
                                                                         : CharCase::Normal;
    // Filled by position, so the order must follow the fields of TMemoInput. A maxLength of 0 sets
    // no limit of its own: the pane's capacity still applies to what is entered.
    m_memo.setInput({charCase, r.maxLength, r.wantReturns});
    m_memo.setTabChangesFocus(!r.wantTabs);
    m_memo.setEnabled(r.enabled);
    m_memo.setVisible(r.visible);
    // Without tabStop the pane is skipped by the Tab key but still takes the focus on a click.
    m_memo.setFocusPolicy(r.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    m_memo.setToolTip(r.showHint ? r.hint : QString());
    // Set on the viewport, so that the shape shows over the text area and not over the scroll
    // bars.
    m_memo.viewport()->setCursor(cursorShape(r.cursor));
}

// Replaces the record's lines as a whole with the pane's current text; until this is called, the
// user's edits exist only in the widget. No other property is read back.
void MemoBinding::captureLines()
{
    m_record.lines = paneLines(m_memo.lines().buffer());
}

} // namespace tess
