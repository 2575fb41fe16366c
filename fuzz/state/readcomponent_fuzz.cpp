// Every input either loads or fails with one of the reader's own errors; a record
// that loaded is written back and read again without change.

#include "componentres.h"
#include "exceptions.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

using namespace tess;

namespace {

bool matches(const char *pattern, const QString &text)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

const char namingMessages[] = "^(A component named .* already exists|''.*'' is not a valid component name)$";
const char entryMessages[] =
    "^(Stream read error|Invalid property value|Invalid property path|Property .* does not exist|"
    "A component named .* already exists|''.*'' is not a valid component name)$";

bool allowed(const Exception &e)
{
    const QString &m = e.message();
    const QString cls = QString::fromLatin1(e.className());
    if (cls == u"EInvalidImage")
        return m == u"Invalid stream format";
    if (cls == u"EClassNotFound")
        return matches("^Class .* not found$", m);
    if (cls == u"EComponentError")
        return matches(namingMessages, m);
    if (cls != u"EReadError")
        return false;
    // A child record's position value is read outside any entry, so its failure is not wrapped.
    if (m == u"Invalid stream format" || m == u"Stream read error" || m == u"Invalid property value")
        return true;
    if (!m.startsWith(u"Error reading "))
        return false;
    // The entry's path may itself hold ": ", so any split that leaves a known message will do.
    for (qsizetype i = m.indexOf(u": "); i >= 0; i = m.indexOf(u": ", i + 1)) {
        if (matches(entryMessages, m.mid(i + 2)))
            return true;
    }
    return false;
}

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    MemoRecord record;
    try {
        readComponentRes(input, record);
    } catch (const Exception &e) {
        if (!allowed(e))
            fail(e.className(), e.message());
        // What a failed load leaves is written at the next close; that must work too.
        QByteArray out;
        writeComponentRes(out, QStringLiteral("TMemo"), record);
        return 0;
    }
    if (record.loading)
        fail("still loading", record.name);

    // Reading the written record on top of itself must change nothing: every value
    // the writer stores reads back as it was.
    QByteArray first;
    writeComponentRes(first, QStringLiteral("TMemo"), record);
    MemoRecord again = record;
    try {
        readComponentRes(first, again);
    } catch (const Exception &e) {
        fail("written record does not load", e.message());
    }
    if (!(again == record))
        fail("round trip changed the record", QString::fromLatin1(first.toHex()));
    QByteArray second;
    writeComponentRes(second, QStringLiteral("TMemo"), again);
    if (first != second)
        fail("round trip changed the bytes", QString::fromLatin1(first.toHex()));
    return 0;
}
