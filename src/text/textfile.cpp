#include "textfile.h"

#include "codepage.h"
#include "exceptions.h"
#include "readablefile.h"
#include "textbytes.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace tess {

namespace {

[[noreturn]] void raiseTooLarge()
{
    throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
}

[[noreturn]] void raiseReadError()
{
    throw EReadError(QString::fromUtf16(msg::ReadError));
}

// The most bytes one unit of text can take in the encoding the leading bytes select.
qsizetype maxBytesPerUnit(QByteArrayView lead, const CodePage &codePage)
{
    switch (detectEncoding(lead).encoding) {
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian: return 2;
    case TextEncoding::Utf8: return 3; // a 3-byte character, or an invalid sequence of at most 3 bytes, per unit
    case TextEncoding::CodePage: break;
    }
    return std::max(codePage.maxCharSize(), 1);
}

// UTF-16 pieces into the text as bytesToText decodes the whole: an odd byte waits for the
// next piece, and one left at the end is dropped.
class Utf16Decoder
{
public:
    Utf16Decoder(bool bigEndian, qsizetype expectedUnits)
        : m_bigEndian(bigEndian)
        , m_out(expectedUnits, Qt::Uninitialized)
    {
    }

    void add(QByteArrayView piece)
    {
        if (piece.isEmpty())
            return;
        if (m_odd) {
            const char pair[2] = {m_oddByte, piece.front()};
            put(QByteArrayView(pair, 2));
            piece = piece.sliced(1);
            m_odd = false;
        }
        if (piece.size() % 2) {
            m_oddByte = piece.back();
            m_odd = true;
            piece.chop(1);
        }
        put(piece);
    }

    QString finish()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

private:
    void put(QByteArrayView bytes)
    {
        const qsizetype units = bytes.size() / 2;
        if (m_used + units > m_out.size())
            m_out.resize(std::max(m_used + units, m_out.size() + m_out.size() / 2));
        auto *dst = reinterpret_cast<char16_t *>(m_out.data()) + m_used;
        if (m_bigEndian)
            qFromBigEndian<char16_t>(bytes.data(), units, dst);
        else
            qFromLittleEndian<char16_t>(bytes.data(), units, dst);
        m_used += units;
    }

    bool m_bigEndian;
    QString m_out;
    qsizetype m_used = 0;
    bool m_odd = false;
    char m_oddByte = 0;
};

// UTF-8 through Qt's decoder, whose ASCII runs go a vector at a time. On valid UTF-8 it gives
// what ICU's converter gives; it says when it met anything else (an invalid sequence, or one
// cut off at the end), and the file is then decoded again by ICU, whose replacement characters
// are the rule.
class QtUtf8Decoder
{
public:
    explicit QtUtf8Decoder(qsizetype expectedUnits)
        : m_out(expectedUnits + 16, Qt::Uninitialized)
    {
    }

    // False once the input is not plain valid UTF-8.
    bool add(QByteArrayView piece)
    {
        if (piece.isEmpty())
            return true;
        const qsizetype need = m_used + m_decoder.requiredSpace(piece.size());
        if (need > m_out.size())
            m_out.resize(std::max(need, m_out.size() + m_out.size() / 2));
        QChar *const begin = m_out.data();
        m_used = m_decoder.appendToBuffer(begin + m_used, piece) - begin;
        m_tail = (m_tail + piece.last(std::min<qsizetype>(3, piece.size())).toByteArray()).right(3);
        return !m_decoder.hasError();
    }

    // The text, or nothing when the input ends inside a sequence.
    std::optional<QString> finish()
    {
        if (endsInsideASequence())
            return std::nullopt;
        m_out.truncate(m_used);
        return std::move(m_out);
    }

private:
    bool endsInsideASequence() const
    {
        for (qsizetype back = 1; back <= m_tail.size(); ++back) {
            const auto b = static_cast<unsigned char>(m_tail[m_tail.size() - back]);
            if ((b & 0xC0) == 0x80)
                continue; // a continuation byte: its lead is further back
            const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return length > back;
        }
        return false;
    }

    // A second byte-order mark after the first is text, as ICU keeps it.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QString m_out;
    qsizetype m_used = 0;
    QByteArray m_tail;
};

} // namespace

QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits)
{
    return readTextFile(fileName, codePage, maxUnits, textFileChunkBytes);
}

QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits, qsizetype chunkBytes)
{
    const ReadableFile file(fileName);
    if (file.isEndless())
        raiseTooLarge();

    // Judge the size before reading: a file of gigabytes must not be pulled into memory.
    char lead[3] = {};
    const ssize_t leadSize = ::pread(file.fd(), lead, sizeof lead, 0);
    if (leadSize < 0)
        raiseReadError();
    const QByteArrayView leadBytes(lead, leadSize);
    const DetectedEncoding found = detectEncoding(leadBytes);
    const qsizetype limit = found.markSize + maxUnits * maxBytesPerUnit(leadBytes, codePage);
    if (file.size() > limit)
        raiseTooLarge();

    // Read in pieces into one buffer, each decoded while it is in the cache, straight into the
    // text: the file's bytes are never held whole.
    const qsizetype expectedBytes = qsizetype(std::min<qint64>(file.size(), limit));
    QByteArray chunk(std::max<qsizetype>(chunkBytes, 1), Qt::Uninitialized);
    // Hands each piece after the mark to take, until it returns false; whether all went.
    auto readPieces = [&](auto &&take) {
        qsizetype total = 0;
        qsizetype skip = found.markSize;
        for (;;) {
            const ssize_t n = ::pread(file.fd(), chunk.data(), size_t(chunk.size()), total);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                raiseReadError();
            }
            if (n == 0)
                return true;
            total += n;
            if (total > limit)
                raiseTooLarge();
            QByteArrayView piece(chunk.constData(), n);
            const qsizetype skipped = std::min(skip, piece.size());
            piece = piece.sliced(skipped);
            skip -= skipped;
            if (!take(piece))
                return false;
        }
    };

    if (found.encoding == TextEncoding::Utf16LittleEndian || found.encoding == TextEncoding::Utf16BigEndian) {
        Utf16Decoder decoder(found.encoding == TextEncoding::Utf16BigEndian, expectedBytes / 2);
        readPieces([&](QByteArrayView piece) {
            decoder.add(piece);
            return true;
        });
        return decoder.finish();
    }
    const CodePage &decodeIn = found.encoding == TextEncoding::Utf8 ? CodePage::utf8() : codePage;
    if (decodeIn.name() == CodePage::utf8().name()) {
        std::optional<QtUtf8Decoder> fast(std::in_place, expectedBytes);
        if (readPieces([&](QByteArrayView piece) { return fast->add(piece); })) {
            if (std::optional<QString> text = fast->finish())
                return std::move(*text);
        }
        fast.reset(); // its memory goes before ICU's text is made
    }
    CodePage::Decoder decoder(decodeIn, expectedBytes);
    readPieces([&](QByteArrayView piece) {
        decoder.add(piece);
        return true;
    });
    return decoder.finish();
}

} // namespace tess
