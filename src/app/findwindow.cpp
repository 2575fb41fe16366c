/*
 * A modeless find and replace window that passes its fields and check boxes to one EditorSearch
 * and shows the outcome in a status label. start() prepares it for either mode each time it is
 * opened, reusing the same widgets. Searches and replacements run inside Application::guard, and
 * their results are carried out of the lambda for the status text. Hiding the window frees the
 * search's copy of the text.
 */
#include "findwindow.h"

#include "application.h"
#include "editorsearch.h"
#include "memo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace tess {

FindWindow::FindWindow(TMemo &memo, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_memo(memo)
    , m_search(new EditorSearch(memo, this))
    , m_find(new QLineEdit(this))
    , m_replace(new QLineEdit(this))
    , m_replaceLabel(new QLabel(QStringLiteral("Replace &with:"), this))
    , m_matchCase(new QCheckBox(QStringLiteral("Match &case"), this))
    , m_wrap(new QCheckBox(QStringLiteral("Wra&p around"), this))
    , m_next(new QPushButton(QStringLiteral("&Next"), this))
    , m_previous(new QPushButton(QStringLiteral("Pre&vious"), this))
    , m_replaceOne(new QPushButton(QStringLiteral("&Replace"), this))
    , m_replaceAll(new QPushButton(QStringLiteral("Replace &all"), this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("FindWindow"));
    setModal(false);
    m_wrap->setChecked(true);
    // Enter in either text field presses Next.
    m_next->setDefault(true);
    auto *findLabel = new QLabel(QStringLiteral("&Find:"), this);
    // The buddy makes the label's mnemonic, Alt+F here, move the focus to the field.
    findLabel->setBuddy(m_find);
    m_replaceLabel->setBuddy(m_replace);

    auto *grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_next, 0, 2);
    grid->addWidget(m_previous, 0, 3);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_replaceOne, 1, 2);
    grid->addWidget(m_replaceAll, 1, 3);
    auto *options = new QHBoxLayout;
    options->addWidget(m_matchCase);
    options->addWidget(m_wrap);
    options->addStretch();
    options->addWidget(m_status);
    grid->addLayout(options, 2, 0, 1, 4);
    m_find->setMinimumWidth(220);

    connect(m_next, &QPushButton::clicked, this, &FindWindow::findNext);
    connect(m_previous, &QPushButton::clicked, this, &FindWindow::findPrevious);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindWindow::replaceOne);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindWindow::replaceAll);
    // A status such as "Not found" belongs to the old search text, so it goes as soon as that text
    // is edited.
    connect(m_find, &QLineEdit::textChanged, m_status, &QLabel::clear);
}

FindWindow::~FindWindow() = default;

void FindWindow::start(bool replacing)
{
    setWindowTitle(replacing ? QStringLiteral("Replace - Tessaline") : QStringLiteral("Find - Tessaline"));
    // The same window serves both modes: plain find hides the replace row's label, field and
    // buttons.
    for (QWidget *w : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(m_replace),
             static_cast<QWidget *>(m_replaceOne), static_cast<QWidget *>(m_replaceAll)})
        w->setVisible(replacing);
    const bool editable = !m_memo.isReadOnly();
    m_replaceOne->setEnabled(editable);
    m_replaceAll->setEnabled(editable);
    const TextPlace anchor = m_memo.anchorPlace();
    const TextPlace caret = m_memo.caretPlace();
    // A selection within one line is what the user means to find, unless it is huge.
    if (anchor.line == caret.line && anchor.column != caret.column && std::abs(anchor.column - caret.column) <= 1000)
        m_find->setText(m_memo.textCursor().selectedText());
    // Needed even though editing the field clears the status: setText() with an unchanged text
    // emits no textChanged.
    m_status->clear();
    // Comes after the row is shown or hidden, so that the window fits the widgets now visible.
    adjustSize();
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    // With the whole text selected, typing at once replaces the previous search.
    m_find->selectAll();
}

void FindWindow::find(bool backward)
{
    SearchHit hit;
    Application::guard(this, [&] {
        // The options are, in order, match case, backward and wrap around.
        hit = m_search->find(m_find->text(), {m_matchCase->isChecked(), backward, m_wrap->isChecked()});
    });
    report(hit.found(), hit.wrapped);
}

void FindWindow::findNext()
{
    find(false);
}

void FindWindow::findPrevious()
{
    find(true);
}

void FindWindow::replaceOne()
{
    // Checked again here because the window is modeless: the pane may have become read-only since
    // start() set the buttons.
    if (m_memo.isReadOnly())
        return;
    SearchHit hit;
    Application::guard(this, [&] {
        // The false is the direction: after a replacement the search always goes on forward.
        hit = m_search->replace(
            m_find->text(), m_replace->text(), {m_matchCase->isChecked(), false, m_wrap->isChecked()});
    });
    report(hit.found(), hit.wrapped);
}

void FindWindow::replaceAll()
{
    if (m_memo.isReadOnly())
        return;
    qsizetype count = 0;
    Application::guard(
        this, [&] { count = m_search->replaceAll(m_find->text(), m_replace->text(), m_matchCase->isChecked()); });
    m_status->setText(count == 1 ? QStringLiteral("1 replaced") : QStringLiteral("%1 replaced").arg(count));
}

void FindWindow::report(bool found, bool wrapped)
{
    // A plain hit clears the label, since the selection in the pane already shows it; wrapping is
    // mentioned only for a hit.
    m_status->setText(!found ? QStringLiteral("Not found") : wrapped ? QStringLiteral("Wrapped around") : QString());
}

void FindWindow::hideEvent(QHideEvent *event)
{
    // The copy of a 50 MB text is not kept for a window no one looks at.
    m_search->release();
    QDialog::hideEvent(event);
}

} // namespace tess
