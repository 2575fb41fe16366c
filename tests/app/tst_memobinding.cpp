// Stored properties of the editor pane that act on typing.

#include "memo.h"
#include "memobinding.h"

#include <QTest>

using namespace tess;

class TestMemoBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingFollowsTheStoredRules_data();
    void typingFollowsTheStoredRules();
};

void TestMemoBinding::typingFollowsTheStoredRules_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("charCase");
    QTest::addColumn<bool>("wantReturns");
    QTest::addColumn<QString>("expected");
    // Typed: "ab", Enter, "Cd", Ctrl+Enter, "e".
    QTest::newRow("defaults") << 0 << int(TEditCharCase::ecNormal) << true << QStringLiteral("ab\r\nCd\r\ne");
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

QTEST_MAIN(TestMemoBinding)
#include "tst_memobinding.moc"
