#include "documenttext.h"

#include "codepage.h"

#include <cstring>

namespace tess {

namespace {
constexpr char16_t blockSeparator = 0x2029;
constexpr char16_t frameStart = 0xFDD0;
constexpr char16_t frameEnd = 0xFDD1;
// Noncharacters: never exchanged between programs, so they are free for this use.
constexpr char16_t standInParagraph = 0xFDEC;
constexpr char16_t standInFrameStart = 0xFDED;
constexpr char16_t standInFrameEnd = 0xFDEE;
constexpr char16_t quote = 0xFDEF;
} // namespace

DocumentText toDocumentText(QStringView text)
{
    DocumentText d{QString(), 0, false};
    const qsizetype n = text.size();
    d.raw.resize(n + n / 8 + 1);
    char16_t *out = reinterpret_cast<char16_t *>(d.raw.data());
    char16_t *const begin = out;
    // Two units stay in reserve because a quoted character writes two in one step, and room is
    // checked only once per step.
    char16_t *limit = begin + d.raw.size() - 2;
    const char16_t *in = text.utf16();
    qsizetype breaks = 0;
    qsizetype quotes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (out >= limit) {
            // Resizing may move the buffer, so the position is carried over as an offset and both
            // pointers are set again.
            const auto used = out - begin;
            d.raw.resize(d.raw.size() + (n - i) + (n - i) / 8 + 16);
            out = reinterpret_cast<char16_t *>(d.raw.data()) + used;
            limit = reinterpret_cast<char16_t *>(d.raw.data()) + d.raw.size() - 2;
        }
        const char16_t c = in[i];
        switch (c) {
        case 0:
            d.cutAtNul = true;
            i = n;
            break;
        case u'\r':
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
            [[fallthrough]];
        case u'\n':
            *out++ = blockSeparator;
            ++breaks;
            break;
        case blockSeparator:
            *out++ = standInParagraph;
            break;
        case frameStart:
            *out++ = standInFrameStart;
            break;
        case frameEnd:
            *out++ = standInFrameEnd;
            break;
        case standInParagraph:
        case standInFrameStart:
        case standInFrameEnd:
        case quote:
            *out++ = quote;
            *out++ = c;
            ++quotes;
            break;
        default:
            *out++ = c;
        }
    }
    const qsizetype used = reinterpret_cast<char16_t *>(out) - reinterpret_cast<char16_t *>(d.raw.data());
    d.raw.truncate(used);
    // A break is one unit in raw but two in the editor text, and a quote exists only in raw. "a",
    // LF, "b" gives 3 units and 1 break, so 4; a single U+FDEC gives 2 units and 1 quote, so 1.
    d.editorLength = used + breaks - quotes;
    d.quoted = quotes;
    return d;
}

namespace {

// The range also covers units without a case of their own, such as U+FDD2; walkDocumentText passes
// those on unchanged through its default.
bool isSpecial(char16_t c)
{
    return c == blockSeparator || (c >= frameStart && c <= quote);
}

constexpr char16_t crlf[] = {u'\r', u'\n'};
constexpr char16_t originals[] = {blockSeparator, frameStart, frameEnd};

// Walks the raw text and hands the editor text it stands for to emit(units, count), in runs.
template <typename Emit>
void walkDocumentText(QStringView raw, Emit &&emit)
{
    const char16_t *in = raw.utf16();
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && !isSpecial(in[j]))
            ++j;
        if (j > i)
            emit(in + i, j - i);
        if (j == n)
            break;
        const char16_t c = in[j];
        i = j + 1;
        switch (c) {
        case blockSeparator:
            emit(crlf, 2);
            break;
        case standInParagraph:
            emit(&originals[0], 1);
            break;
        case standInFrameStart:
            emit(&originals[1], 1);
            break;
        case standInFrameEnd:
            emit(&originals[2], 1);
            break;
        case quote:
            if (i < n
                && (in[i] == standInParagraph || in[i] == standInFrameStart || in[i] == standInFrameEnd
                    || in[i] == quote)) {
                emit(in + i, 1);
                ++i;
                break;
            }
            [[fallthrough]]; // typed into the pane by hand: stands for itself
        default:
            emit(in + j, 1);
        }
    }
}

} // namespace

QString fromDocumentText(QStringView raw, qsizetype blockSeparators)
{
    if (blockSeparators < 0)
        blockSeparators = raw.count(QChar(blockSeparator));
    // Only a separator grows, from one unit to two, so this is the upper bound. The copying below
    // relies on it: a count passed in must not be lower than the separators raw holds.
    QString out(raw.size() + blockSeparators, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    walkDocumentText(raw, [&o](const char16_t *units, qsizetype count) {
        std::memcpy(o, units, size_t(count) * sizeof(char16_t));
        o += count;
    });
    out.truncate(o - begin);
    return out;
}

QString shownDocumentText(QString raw)
{
    // data() detaches a shared string, so the caller's copy keeps its content.
    char16_t *const units = reinterpret_cast<char16_t *>(raw.data());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (units[i]) {
        case blockSeparator: units[i] = u'\n'; break;
        case standInParagraph: units[i] = blockSeparator; break;
        case standInFrameStart: units[i] = frameStart; break;
        case standInFrameEnd: units[i] = frameEnd; break;
        case quote:
            if (i + 1 < n && (units[i + 1] >= standInParagraph && units[i + 1] <= quote))
                ++i;
            break;
        default: break;
        }
    }
    return raw;
}

QByteArray documentTextToBytes(QStringView raw, const CodePage &codePage, qsizetype blockSeparators)
{
    if (blockSeparators < 0)
        blockSeparators = raw.count(QChar(blockSeparator));
    CodePage::Encoder encoder(codePage, raw.size() + blockSeparators);
    CodePage::StagedEncoder staged(encoder);
    walkDocumentText(raw, [&](const char16_t *units, qsizetype count) { staged.add(units, count); });
    return staged.finish();
}

} // namespace tess
