#include "documenttext.h"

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
    char16_t *limit = begin + d.raw.size() - 2;
    const char16_t *in = text.utf16();
    qsizetype breaks = 0;
    qsizetype quotes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (out >= limit) {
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
    d.editorLength = used + breaks - quotes;
    return d;
}

QString fromDocumentText(QStringView raw)
{
    const qsizetype n = raw.size();
    const char16_t *in = raw.utf16();
    // Each block separator grows by one unit; count them so the result is allocated once.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < n; ++i)
        breaks += in[i] == blockSeparator;
    QString out(n + breaks, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = o;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        switch (c) {
        case blockSeparator:
            *o++ = u'\r';
            *o++ = u'\n';
            break;
        case standInParagraph:
            *o++ = blockSeparator;
            break;
        case standInFrameStart:
            *o++ = frameStart;
            break;
        case standInFrameEnd:
            *o++ = frameEnd;
            break;
        case quote:
            if (i + 1 < n) {
                const char16_t next = in[i + 1];
                if (next == standInParagraph || next == standInFrameStart || next == standInFrameEnd
                    || next == quote) {
                    *o++ = next;
                    ++i;
                    break;
                }
            }
            *o++ = c; // typed into the pane by hand: stands for itself
            break;
        default:
            *o++ = c;
        }
    }
    out.truncate(o - begin);
    return out;
}

} // namespace tess
