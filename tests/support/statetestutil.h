#pragma once
// Byte builders for state tests: hex text, short strings and whole resources.

#include "memorecord.h"
#include "readcontext.h"

#include <QByteArray>
#include <QString>

namespace tess::test {

// "FF 0A 00" -> bytes; spaces are ignored.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray shortStr(const QByteArray &s)
{
    return char(s.size()) + s;
}

inline QByteArray entry(const QByteArray &name, const QByteArray &value)
{
    return shortStr(name) + value;
}

// A 16-bit resource header with stream size 0 (the reader does not look at it).
inline QByteArray header()
{
    return hex("FF 0A 00 54 4D 45 4D 4F 00 30 10 00 00 00 00");
}

// A whole state file whose record holds the given entries and no children.
inline QByteArray record(const QByteArray &entries, const QByteArray &name = "Memo1")
{
    return header() + "TPF0" + shortStr("TMemo") + shortStr(name) + entries + hex("00 00");
}

// A main window named Form1 that owns a few other components.
inline ReadContext windowContext()
{
    ReadContext c;
    c.windowNames = {QStringLiteral("Form1")};
    c.componentNames = {QStringLiteral("Panel1"), QStringLiteral("Splitter1"), QStringLiteral("Button3")};
    return c;
}

// A record in which every stored property differs from its default.
inline MemoRecord everyPropertyChanged()
{
    MemoRecord r;
    r.name = QStringLiteral("Editor");
    r.tag = 70000;
    r.alignWithMargins = true;
    r.cursor = -21;
    r.hint = QStringLiteral("h\u00e9");
    r.helpType = THelpType::htKeyword;
    r.helpKeyword = QStringLiteral("kw");
    r.helpContext = -5;
    r.margins = {1, 2, 5, 4};
    r.parentCustomHint = false;
    r.tabStop = false;
    r.align = TAlign::alRight;
    r.alignment = TAlignment::taCenter;
    r.anchors = setOf(TAnchorKind::akRight);
    r.bevelEdges = setOf(TBevelEdge::beTop);
    r.bevelInner = TBevelCut::bvSpace;
    r.bevelKind = TBevelKind::bkFlat;
    r.bevelOuter = TBevelCut::bvRaised;
    r.parentBiDiMode = false;
    r.biDiMode = TBiDiMode::bdRightToLeftReadingOnly;
    r.borderStyle = TBorderStyle::bsNone;
    r.charCase = TEditCharCase::ecLowerCase;
    r.color = static_cast<TColor>(0xFF00001A);
    r.constraints = {1, 2, 3, 4};
    r.parentCtl3D = false;
    r.ctl3D = false;
    r.parentDoubleBuffered = false;
    r.doubleBuffered = true;
    r.dragCursor = -2;
    r.dragKind = TDragKind::dkDock;
    r.dragMode = TDragMode::dmAutomatic;
    r.enabled = false;
    r.font = {204,
              0x123456,
              40000,
              QStringLiteral("\u5b8b\u4f53"),
              -900,
              TFontPitch::fpVariable,
              setOf(TFontStyle::fsItalic, TFontStyle::fsUnderline)};
    r.hideSelection = false;
    r.imeMode = TImeMode::imSKata;
    r.imeName = QStringLiteral("ime");
    r.lines = {QStringLiteral("caf\u00e9"), QString(300, u'x'), QStringLiteral("\u4e2d\u6587"), QString()};
    r.maxLength = 100;
    r.oemConvert = true;
    r.readOnly = true;
    r.scrollBars = TScrollStyle::ssVertical;
    r.parentShowHint = false;
    r.showHint = true;
    r.tabOrder = 40000;
    r.touch = {setOf(TInteractiveGesture::igZoom), 0, false,
               setOf(TTabletOption::toFlicks, TTabletOption::toFlickFallbackKeys)};
    r.visible = false;
    r.wantReturns = false;
    r.wantTabs = true;
    r.wordWrap = false;
    r.isControl = true;
    r.explicitLeft = -1;
    r.explicitTop = 2;
    r.explicitWidth = 3;
    r.explicitHeight = 4;

    return r;
}

} // namespace tess::test
