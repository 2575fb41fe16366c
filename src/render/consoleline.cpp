/*
 * Turns a page's message into one record of escaped UTF-8 for stderr. Source and message are cut
 * first and escaped afterwards, so the limits count UTF-16 units of the original text, and the
 * output can be longer.
 */
#include "consoleline.h"

namespace tess {

namespace {

const char *levelName(ConsoleLevel level)
{
    switch (level) {
    case ConsoleLevel::Info: return "info";
    case ConsoleLevel::Warning: return "warning";
    case ConsoleLevel::Error: return "error";
    }
    return "info";
}

QByteArray printable(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    auto escape = [&out](unsigned code) { out += "\\x" + QByteArray::number(code, 16).rightJustified(2, '0'); };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Bytes of multi-byte UTF-8 characters are 0x80 or above, so this matches only ASCII
        // controls: ESC becomes \x1b.
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) {
            escape(b);
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // The lead byte is dropped: U+009B, encoded C2 9B, comes out as \x9b.
            escape(static_cast<unsigned char>(utf8[++i])); // C1 controls, U+0080 to U+009F
        } else {
            out += char(b);
        }
    }
    return out;
}

QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    // Cutting inside a surrogate pair would leave half a character, so the whole pair goes and
    // counts as 2 in the note.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep) + QStringLiteral(" [... %1 more characters]").arg(text.size() - keep);
}

} // namespace

QByteArray consoleLine(ConsoleLevel level, const QString &source, int line, const QString &message)
{
    QByteArray out = QByteArray("js: ") + levelName(level) + ' ';
    // A data: script's source is its whole text.
    out += source.isEmpty() ? QByteArray("page") : printable(cut(source, maxConsoleSourceChars));
    out += ':' + QByteArray::number(line) + ": " + printable(cut(message, maxConsoleMessageChars));
    return out + '\n';
}

} // namespace tess
