// Edits in which an allocation fails: every allocation of each edit fails in turn (malloc and
// realloc, under Qt's strings and lists as under new, are this program's own), and after each
// failure the text is the plain model's, the undo log takes the text back, and later edits are
// heard as before.

#include "textbuffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESS_NO_MALLOC_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESS_NO_MALLOC_HOOK 1
#endif
#endif

namespace {
// Allocations still to succeed before one fails; -1: none fails.
long g_allowed = -1;
bool g_failed = false;

[[maybe_unused]] bool failNow()
{
    if (g_allowed < 0)
        return false;
    if (g_allowed == 0) {
        g_allowed = -1;
        g_failed = true;
        return true;
    }
    --g_allowed;
    return false;
}
} // namespace

#ifndef TESS_NO_MALLOC_HOOK
extern "C" {
void *__libc_malloc(size_t);
void *__libc_realloc(void *, size_t);
void *malloc(size_t n)
{
    return failNow() ? nullptr : __libc_malloc(n);
}
void *realloc(void *p, size_t n)
{
    return failNow() ? nullptr : __libc_realloc(p, n);
}
}
#endif

namespace tess {
namespace {

using Lines = std::vector<QString>;

Lines linesOf(const TextLines &t)
{
    Lines out;
    for (qsizetype i = 0; i < t.lineCount(); ++i)
        out.push_back(t.line(i));
    return out;
}

QString startText()
{
    // Short lines over many blocks, and lines around the piece size.
    QString s;
    for (int i = 0; i < 2000; ++i) {
        s += QString::number(i);
        s += u'\n';
        if (i % 500 == 3)
            s += QString(TextLines::pieceSize * (i % 3 + 1) - 1 + i % 3, QChar(u'a' + i % 26)) + u'\n';
    }
    return s;
}

struct Op
{
    const char *name;
    std::function<void(TextBuffer &)> edit;
    // Whether the edit is one primitive, which happens whole or not at all; a composite one may
    // stop half way, and then its undo step takes back what it did.
    bool whole;
};

std::vector<Op> ops()
{
    const TextCursor longLine{4, 100}; // line 4 is the first long one
    const QString big(TextLines::pieceSize + 7, u'b');
    return {
        {"insert in a short line",
         [](TextBuffer &b) {
             b.insertText({10, 1}, u"xyz");
         },
         true},
        {"insert joining the step before",
         [](TextBuffer &b) {
             TextBuffer::Transaction t(b, TextBuffer::Step::JoinPrevious);
             b.insertText({0, 1}, u"typed");
         },
         true},
        {"insert into a long line", [=](TextBuffer &b) { b.insertText(longLine, big); }, true},
        {"insert into a piece's room", [=](TextBuffer &b) { b.insertText(longLine, u"k"); }, true},
        {"remove inside a piece", [=](TextBuffer &b) { b.removeText(longLine, 3); }, true},
        {"remove across pieces", [=](TextBuffer &b) { b.removeText(longLine, TextLines::pieceSize + 10); }, true},
        {"remove from a short line",
         [](TextBuffer &b) {
             b.removeText({20, 1}, 1);
         },
         true},
        {"remove joining the step before",
         [](TextBuffer &b) {
             TextBuffer::Transaction t(b, TextBuffer::Step::JoinPrevious);
             b.removeText({0, 0}, 1);
         },
         true},
        {"wrap a short line",
         [](TextBuffer &b) {
             b.wrapLine({30, 1});
         },
         true},
        {"wrap a long line", [=](TextBuffer &b) { b.wrapLine(longLine); }, true},
        {"wrap past a block split",
         [](TextBuffer &b) {
             TextBuffer::Transaction t(b);
             for (int i = 0; i < 70; ++i)
                 b.wrapLine({1000, 0});
         },
         false},
        {"unwrap", [](TextBuffer &b) { b.unwrapLine(40); }, true},
        {"unwrap a long line", [](TextBuffer &b) { b.unwrapLine(5); }, true},
        {"unwrap many",
         [](TextBuffer &b) {
             b.remove({100, 0}, {140, 0});
         },
         false},
        {"insert lines",
         [](TextBuffer &b) {
             b.insert({50, 1}, u"one\ntwo\r\nthree");
         },
         false},
        {"paste many lines",
         [](TextBuffer &b) {
             b.insert({50, 1}, u"one\ntwo\r\nthree\nfour\nfive");
         },
         true},
        {"replace many lines",
         [](TextBuffer &b) {
             b.replace({10, 2}, {300, 1}, TextLines::fromText(QString(200, QChar(u'x')) + QStringLiteral("\na\nb")));
         },
         true},
        {"replace and undo it",
         [](TextBuffer &b) {
             b.replace({3, 0}, {700, 0}, TextLines::fromText(QStringLiteral("p\nq")));
             b.undo();
         },
         false},
        {"undo", [](TextBuffer &b) { b.undo(); }, true},
    };
}

class AllocFail : public ::testing::TestWithParam<Op>
{
};

TEST_P(AllocFail, EachAllocationFailingLeavesTheTextWholeAndTheBufferWorking)
{
#ifdef TESS_NO_MALLOC_HOOK
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    const Op op = GetParam();
    const QString start = startText();
    const auto prepare = [&](TextBuffer &buffer) {
        buffer.setText(start);
        buffer.insertText({0, 0}, u"q"); // a step to join and to undo
    };
    Lines expected;
    {
        TextBuffer buffer;
        prepare(buffer);
        buffer.insertText({0, 0}, u"r");
        op.edit(buffer);
        expected = linesOf(buffer.lines());
    }
    bool succeeded = false;
    for (long allowed = 0; !succeeded; ++allowed) {
        SCOPED_TRACE(testing::Message() << "allocations before the failure: " << allowed);
        TextBuffer buffer;
        prepare(buffer);
        const Lines original = linesOf(buffer.lines());
        buffer.insertText({0, 0}, u"r");
        const Lines before = linesOf(buffer.lines());
        const qsizetype steps = buffer.undoSteps();
        // Marks where edits, undo and redo move them: back where they were when the text is.
        const TextBuffer::Mark marks[] = {buffer.addMark({0, 3}), buffer.addMark({100, 1}),
                                          buffer.addMark({4, 101}, TextBuffer::Gravity::After)};
        std::vector<std::pair<TextCursor, bool>> marked;
        for (TextBuffer::Mark m : marks)
            marked.emplace_back(buffer.markPlace(m), buffer.markLost(m));
        int heard = 0;
        quint64 revision = buffer.revision();
        QObject::connect(&buffer, &TextBuffer::edited, [&](const EditRange &r) {
            ++heard;
            EXPECT_EQ(r.revision, buffer.revision());
            EXPECT_GT(r.revision, revision);
            revision = r.revision;
        });

        g_failed = false;
        g_allowed = allowed;
        try {
            op.edit(buffer);
        } catch (const std::bad_alloc &) {
        }
        g_allowed = -1;
        succeeded = !g_failed;
        ASSERT_FALSE(buffer.isEditing());
        const QString fault = buffer.lines().check();
        ASSERT_TRUE(fault.isEmpty()) << qPrintable(fault);
        const Lines after = linesOf(buffer.lines());
        if (succeeded) {
            ASSERT_EQ(after, expected);
        }
        if (!succeeded) {
            // A failure the edit could do without (merging pieces) leaves it done.
            if (op.whole && after != expected) {
                ASSERT_EQ(after, before);
                ASSERT_EQ(buffer.undoSteps(), steps);
                ASSERT_EQ(heard, 0);
                for (size_t i = 0; i < std::size(marks); ++i)
                    ASSERT_EQ(std::pair(buffer.markPlace(marks[i]), buffer.markLost(marks[i])), marked[i]) << i;
            } else if (after != before) {
                ASSERT_EQ(heard, 1); // what did change was reported
                buffer.undo();
                ASSERT_EQ(linesOf(buffer.lines()), before);
            }
        }
        // Edits go on: heard, logged and undone.
        const int heardBefore = heard;
        const Lines now = linesOf(buffer.lines());
        buffer.insertText({0, 0}, u"after");
        ASSERT_EQ(heard, heardBefore + 1);
        ASSERT_EQ(buffer.lines().line(0), QStringLiteral("after") + now[0]);
        buffer.undo();
        ASSERT_EQ(linesOf(buffer.lines()), now);
        if (now == before) {
            // The steps before the failed edit are still there.
            buffer.undo();
            ASSERT_EQ(linesOf(buffer.lines()), original);
        }
        ASSERT_EQ(buffer.lines().text().size(), buffer.lines().length());
    }
}

// An undo that fails part way through its step leaves the marks where they were, as it leaves
// the text.
TEST(AllocFailMarks, AFailedUndoLeavesTheMarksWhereTheyWere)
{
#ifdef TESS_NO_MALLOC_HOOK
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    bool succeeded = false;
    bool failedAfterTheFirstRecord = false;
    for (long allowed = 0; !succeeded; ++allowed) {
        SCOPED_TRACE(testing::Message() << "allocations before the failure: " << allowed);
        TextBuffer buffer;
        buffer.setText(startText());
        const TextBuffer::Mark mark = buffer.addMark({0, 1}); // the end of line 0, "0"
        {
            TextBuffer::Transaction step(buffer);
            buffer.insertText({700, 0}, u"abc");
            buffer.insertText({0, 0}, u"xyz");
        }
        const Lines edited = linesOf(buffer.lines());
        const TextCursor place = buffer.markPlace(mark);
        g_failed = false;
        g_allowed = allowed;
        try {
            buffer.undo();
        } catch (const std::bad_alloc &) {
        }
        g_allowed = -1;
        succeeded = !g_failed;
        if (succeeded) {
            EXPECT_EQ(buffer.markPlace(mark), (TextCursor{0, 1}));
            continue;
        }
        ASSERT_EQ(linesOf(buffer.lines()), edited);
        ASSERT_EQ(buffer.markPlace(mark), place);
        ASSERT_FALSE(buffer.markLost(mark));
        failedAfterTheFirstRecord = failedAfterTheFirstRecord || allowed > 0;
    }
    EXPECT_TRUE(failedAfterTheFirstRecord);
}

INSTANTIATE_TEST_SUITE_P(Edits, AllocFail, ::testing::ValuesIn(ops()), [](const auto &p) {
    std::string name;
    for (const char *c = p.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace
} // namespace tess
