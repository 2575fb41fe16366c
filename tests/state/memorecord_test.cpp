/*
 * Checks how a MemoRecord is turned into the bytes of a component resource and back. Most tests
 * build a small stream with `record` and `entry`, read it into a record with readComponentRes and
 * look at the fields, then write the record again and search the bytes for entries. Entries take
 * effect in stream order, which decides between a parent's value and the pane's own, and a
 * ReadContext supplies the parent's values and the screen density. The first-run tests compare a
 * whole file instead.
 */
#include "componentres.h"
#include "editordefaults.h"
#include "exceptions.h"
#include "memoproperties.h"
#include "starterdocument.h"
#include "statetestutil.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::test;

namespace {

MemoRecord firstRun()
{
    return firstRunRecord(96);
}

QByteArray written(const MemoRecord &r)
{
    QByteArray out;
    writeComponentRes(out, QStringLiteral("TMemo"), r);
    return out;
}

// The file of a first run, assembled from the entry table byte by byte.
QByteArray firstRunFile()
{
    QByteArray lines = hex("01");
    // Putting 06 in front of a short string is right for ASCII lines of at most 255 bytes. An
    // empty line has a form of its own, 12 with length 0.
    for (const QString &line : starterDocumentLines())
        lines += line.isEmpty() ? hex("12 00 00 00 00") : shortStr(line.toLatin1()).prepend('\x06');
    lines += hex("00");
    // Each property is a name with a length byte, followed by a tagged value; there is no count.
    // The 00 00 at the end closes first the property list, then the empty list of children. 03 89
    // 01 is 0x0189, a width of 393.
    const QByteArray stream =
        "TPF0" + hex("05") + "TMemo" + hex("05") + "Memo1" + hex("04") + "Left" + hex("02 00") + hex("03") + "Top" +
        hex("02 1D") + hex("05") + "Width" + hex("03 89 01") + hex("06") + "Height" + hex("03 7E 01") + hex("0C") +
        "Margins.Left" + hex("02 00") + hex("0B") + "Margins.Top" + hex("02 00") + hex("0D") + "Margins.Right" +
        hex("02 00") + hex("0E") + "Margins.Bottom" + hex("02 00") + hex("05") + "Align" + hex("07 06") + "alLeft" +
        hex("0A") + "BevelInner" + hex("07 06") + "bvNone" + hex("09") + "BevelKind" + hex("07 06") + "bkTile" +
        hex("0A") + "BevelOuter" + hex("07 06") + "bvNone" + hex("05") + "Color" + hex("04 42 41 42 00") + hex("0C") +
        "Font.Charset" + hex("07 0F") + "DEFAULT_CHARSET" + hex("0A") + "Font.Color" + hex("04 C6 C7 C6 00") +
        hex("0B") + "Font.Height" + hex("02 F3") + hex("09") + "Font.Name" + hex("06 08") + "Fixedsys" + hex("0A") +
        "Font.Style" + hex("0B 00") + hex("0D") + "Lines.Strings" + lines + hex("0A") + "ParentFont" + hex("08") +
        hex("0A") + "ScrollBars" + hex("07 06") + "ssBoth" + hex("08") + "TabOrder" + hex("02 02") + hex("00 00");
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(stream.size()), size.data());
    return hex("FF 0A 00") + "TMEMO" + hex("00 30 10") + size + stream;
}

TEST(FirstRunRecord, IsWrittenByteForByteInTableOrder)
{
    const QByteArray file = written(firstRun());
    const qsizetype b = starterDocumentLines().at(4).size(); // the script line
    EXPECT_EQ(file.size(), 569 + b);
    // The header takes 15 bytes: 3, the 5 of TMEMO, 3 more and the 4 of the size. The size thus
    // lies at offset 11 and counts only what follows it: 569 - 15 = 554.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 11), quint32(554 + b));
    EXPECT_EQ(file.toHex(' '), firstRunFile().toHex(' '));
    // 0x3F is 63: 15 for the header, 16 for TPF0 and the two names, 7 for Left, 6 for Top, 9 for
    // Width and 10 for Height. A shift in an earlier entry shows here.
    EXPECT_EQ(file.mid(0x3F, 15), hex("0C") + "Margins.Left" + hex("02 00"));
}

TEST(FirstRunRecord, ReadBackAtTheNextStartWritesTheSameBytes)
{
    const QByteArray file = written(firstRun());
    MemoRecord second;
    // The density has to be the one firstRun uses; the read then lays the file's values over this
    // look.
    applyCreationLook(second, 96);
    readComponentRes(file, second);
    EXPECT_EQ(second.lines, starterDocumentLines());
    EXPECT_EQ(second.color, 0x00424142);
    EXPECT_EQ(second.scrollBars, TScrollStyle::ssBoth);
    // A read that gets to its end leaves the flag off; with it on, the next write would drop the
    // explicit bounds.
    EXPECT_FALSE(second.loading);
    EXPECT_EQ(written(second), file);
}

TEST(EditorRecord, EveryPropertyThatDiffersRoundTrips)
{
    const MemoRecord r = everyPropertyChanged();
    MemoRecord back;
    readComponentRes(written(r), back);
    // The read starts from a default record, so a property that the writer left out would come
    // back with its default. The hex shows where the files part; comparing the records as well
    // catches a changed value that never reached the file.
    EXPECT_EQ(written(back).toHex(' ').toStdString(), written(r).toHex(' ').toStdString());
    EXPECT_EQ(back, r);
}

// The writer stores a text that starts with U+FEFF as UTF-8 or as UTF-16 by its characters;
// a reader that took that character for a byte-order mark would drop it at the second start.
struct LeadingFeffRow
{
    const char *name;
    QString text;
    ValueType form;
};

// The mark takes 3 bytes in UTF-8 and 2 in UTF-16, so the characters after it decide the form: two
// marks and six letters are 12 bytes against 16 and go as UTF-8, two marks and one letter are 7
// against 6 and go as UTF-16.
const LeadingFeffRow leadingFeffRows[] = {
    {"Utf8", QStringLiteral("\ufeffconst x = 1;"), ValueType::vaUTF8String},
    {"Utf8TwoMarks", QStringLiteral("\ufeff\ufeffabcdef"), ValueType::vaUTF8String},
    {"Utf8Long", QStringLiteral("\ufeff") + QString(300, u'x'), ValueType::vaUTF8String},
    {"Utf16Alone", QStringLiteral("\ufeff"), ValueType::vaWString},
    {"Utf16", QStringLiteral("\ufeff\u4e2d\u6587"), ValueType::vaWString},
    {"Utf16TwoMarks", QStringLiteral("\ufeff\ufeffx"), ValueType::vaWString},
};

// The text's UTF-16 units in hex, so that a lost U+FEFF shows in a failure.
std::string units(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toHex(' ').toStdString();
}

// A text as the writer stores it in the given form: tag, length, bytes.
QByteArray stored(const QString &text, ValueType form)
{
    // The UTF-16 units are copied as they lie in memory, so they match the file's byte order on a
    // little-endian machine.
    QByteArray bytes = form == ValueType::vaUTF8String
                           ? text.toUtf8()
                           : QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray length(4, '\0');
    // UTF-8 counts bytes, UTF-16 counts units: a lone U+FEFF has length 1 but takes two bytes.
    qToLittleEndian(quint32(form == ValueType::vaUTF8String ? bytes.size() : text.size()), length.data());
    return char(form) + length + bytes;
}

TEST(EditorRecord, TextsStartingWithZeroWidthNoBreakSpaceSurviveTwoStarts)
{
    for (const LeadingFeffRow &row : leadingFeffRows) {
        SCOPED_TRACE(row.name);
        // Every string value the record stores, and lines around the text's.
        MemoRecord r;
        r.lines = {row.text, QStringLiteral("plain"), row.text + row.text, QString(), row.text};
        r.hint = row.text;
        r.helpKeyword = row.text;
        r.imeName = row.text;
        r.font.name = row.text;
        const QByteArray first = written(r);
        // Fatal, because if the writer chose the other form, the comparisons below could pass
        // without having tried this one.
        ASSERT_TRUE(first.contains(stored(row.text, row.form))) << "the row does not hold the form it names";
        MemoRecord second;
        readComponentRes(first, second);
        const QByteArray secondFile = written(second);
        MemoRecord third;
        readComponentRes(secondFile, third);
        EXPECT_EQ(units(third.lines.join(u'|')), units(r.lines.join(u'|')));
        EXPECT_EQ(units(third.hint), units(r.hint));
        EXPECT_EQ(units(third.helpKeyword), units(r.helpKeyword));
        EXPECT_EQ(units(third.imeName), units(r.imeName));
        EXPECT_EQ(units(third.font.name), units(r.font.name));
        EXPECT_TRUE(third == r);
        // A lost mark could also change the form chosen for the next write, so the second file
        // must equal the first, byte for byte.
        EXPECT_EQ(secondFile.toHex(' ').toStdString(), first.toHex(' ').toStdString());
        EXPECT_EQ(written(third), first);
    }
}

TEST(EditorRecord, LinesEntryFollowsTheLineCount)
{
    MemoRecord empty;
    empty.lines.clear();
    EXPECT_FALSE(written(empty).contains("Lines.Strings"));

    MemoRecord oneBreak;
    oneBreak.lines = {QString()};
    // 0D is the length of the name, 13. 01 opens the list, 12 with length 0 is the empty line and
    // the last 00 ends the list, so one empty line stays distinct from no lines.
    EXPECT_TRUE(written(oneBreak).contains("\x0DLines.Strings" + hex("01 12 00 00 00 00 00")));

    // No lines stored: the pane keeps its one line "Memo1"; an empty list empties the pane.
    MemoRecord r;
    readComponentRes(record({}), r);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("Memo1")});
    readComponentRes(record(entry("Lines.Strings", hex("01 00"))), r);
    EXPECT_TRUE(r.lines.isEmpty());
}

TEST(EditorRecord, ParentFontTrueTakesTheParentsFontAndIsNotWritten)
{
    MemoRecord r = firstRun();
    readComponentRes(record(entry("ParentFont", hex("09"))), r);
    EXPECT_EQ(r.font, ReadContext{}.parent.font);
    const QByteArray out = written(r);
    EXPECT_FALSE(out.contains("Font.")) << out.toHex(' ').constData();
    // True is expressed by leaving the entry out; false is stored as 08, as the first-run file
    // shows.
    EXPECT_FALSE(out.contains("ParentFont"));

    // A font entry after it gives the pane its own font again.
    MemoRecord own = firstRun();
    readComponentRes(record(entry("ParentFont", hex("09")) + entry("Font.Name", hex("06 05") + "Arial")), own);
    EXPECT_FALSE(own.parentFont);
    EXPECT_EQ(own.font.name, QStringLiteral("Arial"));
}

TEST(EditorRecord, EachParentPropertyTakesTheParentsValueUntilItGetsOneOfItsOwn)
{
    ReadContext c;
    c.parent.color = 0x0000FF;
    c.parent.font.name = QStringLiteral("Parentfont");
    const struct
    {
        const char *flag;
        bool MemoRecord::*flagMember;
        QByteArray own; // an entry that gives the pane a value unlike the parent's
        bool (*hasParentsValue)(const MemoRecord &, const ParentValues &);
    } cases[] = {
        {"ParentColor", &MemoRecord::parentColor, entry("Color", hex("04 01 02 03 00")),
         [](const MemoRecord &r, const ParentValues &p) { return r.color == p.color; }},
        {"ParentFont", &MemoRecord::parentFont, entry("Font.Height", hex("02 F0")),
         [](const MemoRecord &r, const ParentValues &p) { return r.font == p.font; }},
        {"ParentCtl3D", &MemoRecord::parentCtl3D, entry("Ctl3D", hex("08")),
         [](const MemoRecord &r, const ParentValues &p) { return r.ctl3D == p.ctl3D; }},
        {"ParentShowHint", &MemoRecord::parentShowHint, entry("ShowHint", hex("09")),
         [](const MemoRecord &r, const ParentValues &p) { return r.showHint == p.showHint; }},
        {"ParentBiDiMode", &MemoRecord::parentBiDiMode, entry("BiDiMode", hex("07 14") + "bdRightToLeftNoAlign"),
         [](const MemoRecord &r, const ParentValues &p) { return r.biDiMode == p.biDiMode; }},
        {"ParentDoubleBuffered", &MemoRecord::parentDoubleBuffered, entry("DoubleBuffered", hex("09")),
         [](const MemoRecord &r, const ParentValues &p) { return r.doubleBuffered == p.doubleBuffered; }},
    };
    for (const auto &k : cases) {
        // Byte 0 of an entry is the length of its name. Keeping it in the pattern stops "Color"
        // from matching inside "ParentColor", where the letter t and not 05 stands before it.
        const QByteArray ownEntry = shortStr(k.own.mid(1, k.own.at(0)));
        // The flag set after the value: the loaded notification hands over the parent's value.
        MemoRecord inherits;
        readComponentRes(record(k.own + entry(k.flag, hex("09"))), inherits, c);
        EXPECT_TRUE(inherits.*k.flagMember) << k.flag;
        EXPECT_TRUE(k.hasParentsValue(inherits, c.parent)) << k.flag;
        EXPECT_FALSE(written(inherits).contains(ownEntry)) << k.flag;

        // The value after the flag: the pane keeps it and the flag goes.
        MemoRecord own;
        readComponentRes(record(entry(k.flag, hex("09")) + k.own), own, c);
        EXPECT_FALSE(own.*k.flagMember) << k.flag;
        EXPECT_FALSE(k.hasParentsValue(own, c.parent)) << k.flag;
        EXPECT_TRUE(written(own).contains(ownEntry)) << k.flag;
    }
}

TEST(EditorRecord, ColourNamesAreWrittenBackAsNames)
{
    MemoRecord r;
    readComponentRes(record(entry("Color", hex("07 05") + "clRed")), r);
    EXPECT_EQ(r.color, 0x0000FF);
    // A colour with a name goes out as an identifier, tag 07. The first-run colour shows the other
    // case, a number: 04 42 41 42 00.
    EXPECT_TRUE(written(r).contains(hex("05") + "Color" + hex("07 05") + "clRed"));

    MemoRecord cursor;
    readComponentRes(record(entry("Cursor", hex("07 06") + "crSize")), cursor);
    // Both crSize and crSizeAll stand for -22. The record keeps the number, so the name written
    // can differ from the name read.
    EXPECT_EQ(cursor.cursor, -22);
    EXPECT_TRUE(written(cursor).contains(hex("06") + "Cursor" + hex("07 09") + "crSizeAll"));
}

TEST(EditorRecord, FontSizeIsReadAsAHeightAtTheScreensDensity)
{
    ReadContext c;
    c.pixelsPerInch = 120;
    MemoRecord r;
    readComponentRes(record(entry("Font.Size", hex("02 0A"))), r, c);
    // 10 points at 120 dots per inch are 10 * 120 / 72 = 16.67 pixels, rounded to 17. The minus
    // sign marks a height of the characters, not of the whole line cell.
    EXPECT_EQ(r.font.height, -17);
    EXPECT_FALSE(written(r).contains("Font.Size"));
}

TEST(ExplicitBounds, SplitterDragMovesBothAndLayoutOnlyTheBounds)
{
    MemoRecord dragged = firstRun();
    // setBounds takes the explicit bounds along, so the two sets agree and no explicit entry is
    // written. 500 is 0x01F4, stored as F4 01.
    dragged.setBounds(0, 29, 500, 382);
    const QByteArray d = written(dragged);
    EXPECT_TRUE(d.contains(hex("05") + "Width" + hex("03 F4 01")));
    EXPECT_FALSE(d.contains("Explicit"));

    MemoRecord maximised = firstRun();
    // The height becomes 900 while the explicit height stays 382. Only a bound that differs from
    // its explicit value is written, so the unchanged width of 393 gets no entry.
    maximised.setLayoutBounds(0, 29, 393, 900);
    const QByteArray m = written(maximised);
    EXPECT_TRUE(m.contains(hex("06") + "Height" + hex("03 84 03")));
    EXPECT_TRUE(m.contains(hex("0E") + "ExplicitHeight" + hex("03 7E 01") + hex("00 00")));
    EXPECT_FALSE(m.contains("ExplicitWidth"));

    maximised.windowCreated();
    EXPECT_FALSE(written(maximised).contains("Explicit"));
}

TEST(ExplicitBounds, ReadingSetsThemAndALoadingPaneWritesNone)
{
    MemoRecord r;
    readComponentRes(record(entry("Height", hex("03 84 03")) + entry("ExplicitHeight", hex("03 7E 01"))), r);
    EXPECT_EQ(r.height, 900);
    EXPECT_EQ(r.explicitHeight, 382);
    EXPECT_TRUE(written(r).contains("ExplicitHeight"));

    r.loading = true; // a failed read leaves the pane so
    // With loading on, neither this call nor setBounds changes the explicit width: the pane is 10
    // wide afterwards, yet the value is still 393.
    r.windowCreated();
    r.setBounds(0, 29, 10, 10);
    EXPECT_EQ(r.explicitWidth, 393);
    EXPECT_FALSE(written(r).contains("Explicit"));
}

TEST(ExplicitBounds, AnUnalignedPaneWritesOnlyTheSidesItsAnchorsLeaveFree)
{
    MemoRecord r;
    readComponentRes(record(entry("Align", hex("07 06") + "alNone")), r);
    r.setLayoutBounds(5, 6, 7, 8);
    const QByteArray pinned = written(r);
    EXPECT_FALSE(pinned.contains("Explicit")) << "left and top pinned, width and height free";

    // A side held by its anchor gets no explicit entry. With right and bottom anchored instead,
    // left and top are free and are written. The width of 7 differs from its explicit value too
    // but stays out both times.
    r.anchors = setOf(TAnchorKind::akRight, TAnchorKind::akBottom);
    const QByteArray free = written(r);
    EXPECT_TRUE(free.contains("ExplicitLeft"));
    EXPECT_TRUE(free.contains("ExplicitTop"));
    EXPECT_FALSE(free.contains("ExplicitWidth"));
}

TEST(EditorRecord, AnchorsAreWrittenOnlyWhenTheyDifferFromTheAlignmentsAndTheDefault)
{
    MemoRecord r;
    EXPECT_FALSE(written(r).contains("Anchors"));
    r.anchors = setOf(TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight);
    // A set is tag 0B, one short string for each member and an empty string, 00, as its end; the
    // empty Font.Style of the first run is therefore just 0B 00.
    EXPECT_TRUE(written(r).contains(hex("07") + "Anchors" + hex("0B 06") + "akLeft" + hex("05") + "akTop" + hex("07") +
                                    "akRight" + hex("00")));
}

} // namespace
