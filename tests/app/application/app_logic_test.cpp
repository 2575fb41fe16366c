/*
 * Checks functions that turn plain values into plain values, without a window or an application
 * object: titles, message endings, the fatal report, shortcut values and window positions. Most
 * tests walk a table of inputs and expected results and print the input when a row fails. The
 * tests share no state, so they can run in any order.
 */
#include "actions.h"
#include "application.h"
#include "centring.h"
#include "exceptions.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tess;

TEST(ApplicationTitle, CutAtFirstFullStopAndLowerCasedAfterTheFirstCharacter)
{
    const struct
    {
        const char *path;
        const char *title;
    } cases[] = {
        {"/opt/tools/ZaroDur.exe", "Zarodur"},
        {"/x/Page.Tool.Beta.exe", "Page"},
        {"/A/ABC.EXE", "Abc"},
        {"/usr/bin/tessaline", "tessaline"},
        {"/usr/bin/TESSALINE", "Tessaline"},
        {"/dir.with.dots/ÉCRIRE", "Écrire"},
        {"/x/.hidden", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Application::titleFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

// The last character's code decides, not whether it ends a sentence: "!" (U+0021) and ")" (U+0029)
// are left alone, while "/" (U+002F), the first code above the full stop, and "?" get one. An
// empty text stays empty.
TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveU002E)
{
    for (const char16_t *kept : {u"", u"Done.", u"(see above)", u"a,", u"a-", u"a ", u"wow!"})
        EXPECT_EQ(Application::withFullStop(QString::fromUtf16(kept)), QString::fromUtf16(kept));
    for (const char16_t *stopped : {u"Interface not supported", u"code 42", u"path:", u"why?", u"中", u"x/"})
        EXPECT_EQ(Application::withFullStop(QString::fromUtf16(stopped)), QString::fromUtf16(stopped) + u'.');
}

TEST(FatalReport, NamesClassModuleAndMessage)
{
    const QString text = Application::fatalReportText(EOleSysError(QStringLiteral("No web engine"), 1));
    // "Exception EOleSysError in module <file> at XXXXXXXX.\r\nNo web engine.\r\n"
    const QRegularExpression pattern(QStringLiteral(
        "^Exception EOleSysError in module [^/\\r\\n]+ at [0-9A-F]{8,16}\\.\\r\\nNo web engine\\.\\r\\n$"));
    // The module must be a bare file name, hence no slash in its part of the pattern. The address
    // varies from run to run, so just its form is checked: 8 to 16 upper-case hex digits.
    EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(Application::fatalReportText(EAbort(QStringLiteral("x."))).endsWith(QStringLiteral("\r\nx.\r\n")));
    // The full stop matched here is the one after the address; an empty message leaves an empty
    // line without a stop of its own.
    EXPECT_TRUE(Application::fatalReportText(EAbort(QString())).endsWith(QStringLiteral(".\r\n\r\n")));
}

TEST(ShortCuts, ValueFromKeyAndModifiers)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        // 0 stands for no shortcut: a group switch modifier or a key such as é gives it, whereas
        // the Meta modifier is ignored and leaves 116 for F5.
        TShortCut value;
    } cases[] = {
        {Qt::Key_F3, Qt::NoModifier, 114},
        {Qt::Key_F4, Qt::NoModifier, 115},
        {Qt::Key_F5, Qt::NoModifier, 116},
        {Qt::Key_F5, Qt::ShiftModifier, 116 | scShift},
        {Qt::Key_F5, Qt::ControlModifier, 116 | scCtrl},
        {Qt::Key_F5, Qt::AltModifier, 116 | scAlt},
        {Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, 116 | scCtrl | scAlt},
        {Qt::Key_F5, Qt::GroupSwitchModifier, 0},
        {Qt::Key_F5, Qt::MetaModifier, 116},
        {Qt::Key_F5, Qt::MetaModifier | Qt::ShiftModifier, 116 | scShift},
        {Qt::Key_A, Qt::ControlModifier, 0x41 | scCtrl},
        {Qt::Key_Eacute, Qt::NoModifier, 0},
    };
    // A device of the test's own: the default one is made on first use and, with no
    // application object to delete it, outlives the program.
    const QInputDevice keyboard;
    for (const auto &c : cases) {
        // The three zeros are the native scan code, key and modifiers, so the result has to come
        // from the Qt key and modifiers alone.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, 0, 0, 0, QString(), false, 1, &keyboard);
        EXPECT_EQ(shortCutOf(e), c.value) << c.key << " " << c.mods;
    }
}

TEST(Centring, OnTheWholeVirtualDesktopClampedAtLeftAndTop)
{
    const struct
    {
        QRect desktop;
        QSize outer;
        // The values come from halving desktop and window separately: 1280 / 2 - 737 / 2 = 640 -
        // 368 = 272, where halving the difference of 543 would give 271. The last two rows would
        // start 100 left of the desktop's edge and are held at its own origin, not at 0.
        QPoint expected;
    } cases[] = {
        {{0, 0, 1280, 800}, {737, 411}, {272, 195}},
        {{0, 0, 3840, 1080}, {737, 411}, {1552, 335}}, // two screens side by side: straddles them
        {{-1920, 0, 3840, 1080}, {737, 411}, {-368, 335}}, // a screen left of the primary one
        {{0, 0, 1281, 801}, {738, 412}, {271, 194}}, // halves round toward zero
        {{0, 0, 800, 600}, {1000, 700}, {0, 0}}, // larger than the desktop: clamped
        {{100, 50, 800, 600}, {1000, 700}, {100, 50}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(centredPosition(c.desktop, c.outer), c.expected) << c.desktop.x() << "," << c.desktop.width();
}

TEST(Centring, ToolsGoBesideTheMainWindowElseOverItsBrowserPane)
{
    const QRect screen(0, 0, 1280, 800);
    const QRect cover(400, 160, 341, 382); // the browser pane of a centred main window
    const struct
    {
        const char *name;
        QRect main;
        QSize wanted;
        // In the first row the main window ends at 100 + 737 = 837, which leaves 443 for the 400
        // wanted. In the third, 1280 - 1008 = 272 is less than the 900 wanted but above the 250
        // passed below, so the width shrinks; the 80 left in the fifth row is too little.
        QRect expected;
    } cases[] = {
        {"room on the right", {100, 130, 737, 440}, {400, 600}, {837, 130, 400, 600}},
        {"room on the left only", {500, 130, 737, 440}, {400, 600}, {100, 130, 400, 600}},
        {"some room: narrower", {271, 180, 737, 440}, {900, 600}, {1008, 180, 272, 600}},
        {"low main window: raised to fit", {100, 500, 737, 300}, {400, 600}, {837, 200, 400, 600}},
        {"no room either side", {0, 0, 1200, 800}, {900, 600}, cover},
        {"main window maximised", screen, {900, 600}, cover},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeBeside(screen, c.main, cover, c.wanted, 250), c.expected) << c.name;
}
