// The code pages on Google Benchmark, beside ICU's own conversion of the same 64 KB: decoding and
// encoding in Windows-1252, GB18030 and UTF-8. Widget-free.
//
// Run: build/bench/text/text_micro [--benchmark_repetitions=5 ...]

#include "baseline.h"
#include "codepage.h"

#include <QString>

#include <unicode/ucnv.h>

#include <string>
#include <vector>

using namespace tess;

namespace {

// Appends whole lines until the text holds at least 64 * 1024 UTF-16 units, so it may run over by
// less than one line. The count is of units, so the encoded size differs from one code page to the
// next.
QString sample()
{
    // Markup with a few letters beyond ASCII, as pages in these code pages hold them.
    QString text;
    while (text.size() < 64 * 1024)
        text += QStringLiteral("<p class=\"note\">Prix: 12,50 \u20ac \u2014 caf\u00e9 \u4e2d\u6587 line</p>\n");
    return text;
}

ConverterPtr converter(const CodePage &cp)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open(cp.name().toUtf8().constData(), &err));
    // Turns on ICU's one-way fallback mappings, which convert some characters that would otherwise
    // count as unmappable.
    ucnv_setFallback(cnv.get(), true);
    return cnv;
}

void icuDecode(benchmark::State &state, int number)
{
    const CodePage cp = CodePage::fromNumber(number);
    const QByteArray bytes = cp.encode(sample());
    ConverterPtr cnv = converter(cp);
    // In these code pages a byte gives at most one UTF-16 unit: a four-byte UTF-8 character, for
    // one, becomes two units. The byte count is therefore room enough, with 16 units to spare.
    std::vector<UChar> out(size_t(bytes.size()) + 16);
    for (auto _ : state) {
        // ICU returns at once if the error code already holds a failure, and it moves both
        // pointers as it converts, so all three are set afresh in each pass. The flush argument,
        // true, ends the stream and leaves the converter reset for the next pass.
        UErrorCode e = U_ZERO_ERROR;
        UChar *target = out.data();
        const char *source = bytes.constData();
        ucnv_toUnicode(cnv.get(), &target, out.data() + out.size(), &source, source + bytes.size(), nullptr, true, &e);
        benchmark::DoNotOptimize(out.data());
    }
}

void decode(benchmark::State &state, int number)
{
    const CodePage cp = CodePage::fromNumber(number);
    const QByteArray bytes = cp.encode(sample());
    for (auto _ : state) {
        // Each pass makes and frees its own result inside the timed loop, whereas icuDecode writes
        // into one buffer allocated before it.
        QString text = cp.decode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
}

void icuEncode(benchmark::State &state, int number)
{
    const CodePage cp = CodePage::fromNumber(number);
    const QString text = sample();
    ConverterPtr cnv = converter(cp);
    // Sized for the worst case in bytes per UTF-16 unit, which is one for Windows-1252 and three
    // for UTF-8, where a four-byte character spans two units.
    std::vector<char> out(size_t(text.size()) * size_t(ucnv_getMaxCharSize(cnv.get())) + 16);
    for (auto _ : state) {
        UErrorCode e = U_ZERO_ERROR;
        char *target = out.data();
        const UChar *source = reinterpret_cast<const UChar *>(text.utf16());
        ucnv_fromUnicode(cnv.get(), &target, out.data() + out.size(), &source, source + text.size(), nullptr, true, &e);
        benchmark::DoNotOptimize(out.data());
    }
}

void encode(benchmark::State &state, int number)
{
    const CodePage cp = CodePage::fromNumber(number);
    const QString text = sample();
    for (auto _ : state) {
        QByteArray bytes = cp.encode(text);
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tess::bench;
    for (const int number : {1252, 936, 65001}) {
        const std::string cp = " " + std::to_string(number);
        // The name is the key that ties the pair together: against() must be given the same
        // string, such as "ICU decode 1252". The number is captured by value, so the function
        // still holds it when called after this turn of the loop.
        baseline("ICU decode" + cp, [number](benchmark::State &s) { icuDecode(s, number); });
        against("decode" + cp, "ICU decode" + cp, [number](benchmark::State &s) { decode(s, number); });
        baseline("ICU encode" + cp, [number](benchmark::State &s) { icuEncode(s, number); });
        against("encode" + cp, "ICU encode" + cp, [number](benchmark::State &s) { encode(s, number); });
    }
    return runBenchmarks(argc, argv);
}
