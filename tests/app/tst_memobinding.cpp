// Stored properties of the editor pane as the pane shows them.

#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

using namespace tess;

// Sets stored properties on a memo binding's record, calls apply and then looks at the memo: the
// text that typing leaves and the cursor over the text. The colour test needs no memo and asks the
// conversion functions directly. The two identifier tests walk the program's own lists, so a name
// added there without a cursor shape or a palette role makes them fail.
class TestMemoBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingFollowsTheStoredRules_data();
    void typingFollowsTheStoredRules();
    void everyCursorIdentifierShowsItsOwnShape();
    void everySystemColourIdentifierHasAPaletteRole();
};

void TestMemoBinding::typingFollowsTheStoredRules_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("charCase");
    QTest::addColumn<bool>("wantReturns");
    QTest::addColumn<QString>("expected");
    // Typed: "ab", Enter, "Cd", Ctrl+Enter, "e".
    QTest::newRow("defaults") << 0 << int(TEditCharCase::ecNormal) << true << QStringLiteral("ab\r\nCd\r\ne");
    // Only a plain Enter is refused; Ctrl+Enter still makes a break, so one break is left.
    QTest::newRow("no returns") << 0 << int(TEditCharCase::ecNormal) << false << QStringLiteral("abCd\r\ne");
    QTest::newRow("upper case") << 0 << int(TEditCharCase::ecUpperCase) << true << QStringLiteral("AB\r\nCD\r\nE");
    QTest::newRow("lower case") << 0 << int(TEditCharCase::ecLowerCase) << true << QStringLiteral("ab\r\ncd\r\ne");
    // A line break counts two units, as in the text.
    QTest::newRow("max length 5") << 5 << int(TEditCharCase::ecNormal) << true << QStringLiteral("ab\r\nC");
}

void TestMemoBinding::typingFollowsTheStoredRules()
{
    QFETCH(int, maxLength);
    QFETCH(int, charCase);
    QFETCH(bool, wantReturns);
    QFETCH(QString, expected);
    QWidget parent;
    auto *memo = new TMemo(&parent);
    MemoBinding binding(*memo, parent);
    // With 5, "ab" and its break take four units and "C" the fifth; "d", the second break and "e"
    // are then refused.
    binding.record().maxLength = maxLength;
    binding.record().charCase = TEditCharCase(charCase);
    binding.record().wantReturns = wantReturns;
    binding.record().lines.clear();
    binding.apply(true);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("Cd"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("e"));
    QCOMPARE(memo->lines().text(), expected);
}

void TestMemoBinding::everyCursorIdentifierShowsItsOwnShape()
{
    const std::pair<const char *, Qt::CursorShape> shapes[] = {
        {"crDefault", Qt::IBeamCursor},       {"crArrow", Qt::ArrowCursor},
        {"crCross", Qt::CrossCursor},         {"crIBeam", Qt::IBeamCursor},
        {"crSizeNESW", Qt::SizeBDiagCursor},  {"crSizeNS", Qt::SizeVerCursor},
        {"crSizeNWSE", Qt::SizeFDiagCursor},  {"crSizeWE", Qt::SizeHorCursor},
        {"crUpArrow", Qt::UpArrowCursor},     {"crHourGlass", Qt::WaitCursor},
        {"crDrag", Qt::DragMoveCursor},       {"crNoDrop", Qt::ForbiddenCursor},
        {"crHSplit", Qt::SplitHCursor},       {"crVSplit", Qt::SplitVCursor},
        {"crMultiDrag", Qt::DragCopyCursor},  {"crSQLWait", Qt::WaitCursor},
        {"crNo", Qt::ForbiddenCursor},        {"crAppStart", Qt::BusyCursor},
        {"crHelp", Qt::WhatsThisCursor},      {"crHandPoint", Qt::PointingHandCursor},
        {"crSizeAll", Qt::SizeAllCursor},     {"crSize", Qt::SizeAllCursor},
    };
    QWidget parent;
    auto *memo = new TMemo(&parent);
    MemoBinding binding(*memo, parent);
    const auto identifiers = cursorIdentifiers();
    // The size check catches a row for a name that is gone; the lookup below catches a name
    // without a row, in whatever order the list stands.
    QCOMPARE(identifiers.size(), std::size(shapes));
    for (const IdentPair &ident : identifiers) {
        const auto row = std::find_if(std::begin(shapes), std::end(shapes),
                                      [&](const auto &s) { return ident.name == s.first; });
        QVERIFY2(row != std::end(shapes), ident.name.data());
        binding.record().cursor = ident.value;
        binding.apply(false);
        // Read from the viewport, the part of a scroll area that lies under the mouse over the
        // text. QVERIFY2 puts the identifier's name in the failure.
        QVERIFY2(memo->viewport()->cursor().shape() == row->second, ident.name.data());
    }
    // Tested on its own because the list walked above does not have it: the table has no row for
    // it.
    binding.record().cursor = crNone;
    binding.apply(false);
    QCOMPARE(memo->viewport()->cursor().shape(), Qt::BlankCursor);
}

void TestMemoBinding::everySystemColourIdentifierHasAPaletteRole()
{
    int systemColours = 0;
    for (const IdentPair &ident : colourIdentifiers()) {
        // A system colour is marked by 0xFF in its top byte. The cast to unsigned keeps the sign
        // out of the comparison: 0xFF000018 is checked, a plain colour such as 0x00FFFFFF is
        // passed over.
        if ((std::uint32_t(ident.value) & 0xFF000000u) != 0xFF000000u)
            continue;
        ++systemColours;
        QVERIFY2(systemColourRole(ident.value).has_value(), ident.name.data());
    }
    // Without the count, a list with no system colours would pass, since the loop would check
    // nothing.
    QCOMPARE(systemColours, 30);
    QCOMPARE(toQColor(clWindow), QApplication::palette().color(QPalette::Base));
    QCOMPARE(toQColor(static_cast<TColor>(0xFF000018u)), QApplication::palette().color(QPalette::ToolTipBase)); // clInfoBk
}

QTEST_MAIN(TestMemoBinding)
#include "tst_memobinding.moc"
