#pragma once
// The editor pane as plain data: every published property with the value the
// pane has once the main window has built it, before its creation handler, so a caller
// sets only what it changes.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tess {

// 0x00BBGGRR, or 0xFF000000 plus a system colour index.
using TColor = std::int32_t;
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
inline constexpr std::int32_t DEFAULT_CHARSET = 1;
inline constexpr std::int32_t crDefault = 0;
inline constexpr std::int32_t crNone = -1;
inline constexpr std::int32_t crDrag = -12;

// The stored lines as the pane takes them, read in place of MemoRecord::lines when asked for:
// each line cut at its first U+0000 and followed by CR LF, appended to one text, so a big text
// costs no string per line. Lines that would take the text past capacity (as the pane counts
// units, each lone CR and lone LF as two) are left out, and tooLarge says so.
struct JoinedLines
{
    bool wanted = false; // set before the read
    qsizetype capacity = 0;
    bool read = false; // the read met the lines; then MemoRecord::lines is empty
    bool tooLarge = false;
    QString text;

    bool operator==(const JoinedLines &) const = default;
};

enum class THelpType : std::uint8_t { htKeyword, htContext };
enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum class TBevelKind : std::uint8_t { bkNone, bkTile, bkSoft, bkFlat };
enum class TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum class TBorderStyle : std::uint8_t { bsNone, bsSingle };
enum class TEditCharCase : std::uint8_t { ecNormal, ecUpperCase, ecLowerCase };
enum class TDragKind : std::uint8_t { dkDrag, dkDock };
enum class TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum class TImeMode : std::uint8_t {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel
};
enum class TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

// Set members; a set is a bit mask with bit n for the member of ordinal n.
enum class TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
enum class TBevelEdge : std::uint8_t { beLeft, beTop, beRight, beBottom };
enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum class TInteractiveGesture : std::uint8_t { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
enum class TInteractiveGestureOption : std::uint8_t {
    igoPanSingleFingerHorizontal,
    igoPanSingleFingerVertical,
    igoPanInertia,
    igoPanGutter,
    igoParentPassthrough
};
enum class TTabletOption : std::uint8_t {
    toPressAndHold,
    toPenTapFeedback,
    toPenBarrelFeedback,
    toTouchUIForceOn,
    toTouchUIForceOff,
    toTouchSwitch,
    toFlicks,
    toSmoothScrolling,
    toFlickFallbackKeys
};

using SetBits = std::uint32_t;

template <typename E, typename... Es>
constexpr SetBits setOf(E first, Es... rest)
{
    return ((SetBits{1} << static_cast<unsigned>(first)) | ... | (SetBits{1} << static_cast<unsigned>(rest)));
}

template <typename E>
constexpr bool hasMember(SetBits set, E member)
{
    return (set >> static_cast<unsigned>(member)) & 1u;
}

// The anchors that an alignment pins.
SetBits anchorsForAlign(TAlign align);

struct MarginsRecord
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const MarginsRecord &) const = default;
};

struct ConstraintsRecord
{
    std::int32_t maxHeight = 0;
    std::int32_t maxWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t minWidth = 0;
    bool operator==(const ConstraintsRecord &) const = default;
};

struct FontRecord
{
    std::int32_t charset = DEFAULT_CHARSET;
    TColor color = clWindowText;
    std::int32_t height = -13;
    QString name = QStringLiteral("Fixedsys");
    std::int32_t orientation = 0;
    TFontPitch pitch = TFontPitch::fpDefault;
    SetBits style = 0;
    bool operator==(const FontRecord &) const = default;
};

struct TouchRecord
{
    SetBits interactiveGestures = setOf(TInteractiveGesture::igPan, TInteractiveGesture::igPressAndTap);
    SetBits interactiveGestureOptions =
        setOf(TInteractiveGestureOption::igoPanSingleFingerVertical, TInteractiveGestureOption::igoPanInertia,
              TInteractiveGestureOption::igoPanGutter, TInteractiveGestureOption::igoParentPassthrough);
    bool parentTabletOptions = true;
    SetBits tabletOptions = 0;
    bool operator==(const TouchRecord &) const = default;
};

struct MemoRecord
{
    QString name = QStringLiteral("Memo1");

    std::int32_t tag = 0;
    bool alignWithMargins = false;
    std::int32_t left = 0;
    std::int32_t top = 29;
    std::int32_t width = 393;
    std::int32_t height = 382;
    std::int32_t cursor = crDefault;
    QString hint;
    THelpType helpType = THelpType::htContext;
    QString helpKeyword;
    std::int32_t helpContext = 0;
    MarginsRecord margins;
    bool parentCustomHint = true;
    bool tabStop = true;
    TAlign align = TAlign::alLeft;
    TAlignment alignment = TAlignment::taLeftJustify;
    SetBits anchors = anchorsForAlign(TAlign::alLeft);
    SetBits bevelEdges = setOf(TBevelEdge::beLeft, TBevelEdge::beTop, TBevelEdge::beRight, TBevelEdge::beBottom);
    TBevelCut bevelInner = TBevelCut::bvNone;
    TBevelKind bevelKind = TBevelKind::bkTile;
    TBevelCut bevelOuter = TBevelCut::bvNone;
    TBiDiMode biDiMode = TBiDiMode::bdLeftToRight;
    TBorderStyle borderStyle = TBorderStyle::bsSingle;
    TEditCharCase charCase = TEditCharCase::ecNormal;
    TColor color = clWindow;
    ConstraintsRecord constraints;
    bool ctl3D = true;
    bool doubleBuffered = false;
    std::int32_t dragCursor = crDrag;
    TDragKind dragKind = TDragKind::dkDrag;
    TDragMode dragMode = TDragMode::dmManual;
    bool enabled = true;
    FontRecord font;
    bool hideSelection = true;
    TImeMode imeMode = TImeMode::imDontCare;
    QString imeName;
    QStringList lines{QStringLiteral("Memo1")};
    std::int32_t maxLength = 0;
    bool oemConvert = false;
    bool parentBiDiMode = true;
    bool parentColor = false;
    bool parentCtl3D = true;
    bool parentDoubleBuffered = true;
    bool parentFont = false;
    bool parentShowHint = true;
    bool readOnly = false;
    TScrollStyle scrollBars = TScrollStyle::ssNone;
    bool showHint = false;
    std::int32_t tabOrder = 2;
    TouchRecord touch;
    bool visible = true;
    bool wantReturns = true;
    bool wantTabs = false;
    bool wordWrap = true;

    // Defined entries.
    bool isControl = false;
    std::int32_t explicitLeft = 0;
    std::int32_t explicitTop = 29;
    std::int32_t explicitWidth = 393;
    std::int32_t explicitHeight = 382;
    bool hasDesignSize = false;
    std::int32_t designWidth = 0;
    std::int32_t designHeight = 0;

    // Set while a record is read into the pane; a failed read leaves it set.
    bool loading = false;
    JoinedLines joinedLines;

    // The pane's window was created (again): explicit bounds follow the bounds.
    void windowCreated();
    // Bounds changed by anything but the main window's layout pass (a splitter drag).
    void setBounds(std::int32_t newLeft, std::int32_t newTop, std::int32_t newWidth, std::int32_t newHeight);
    // Bounds changed by the layout pass: the explicit bounds stay.
    void setLayoutBounds(std::int32_t newLeft, std::int32_t newTop, std::int32_t newWidth, std::int32_t newHeight);

    bool operator==(const MemoRecord &) const = default;
};

} // namespace tess
