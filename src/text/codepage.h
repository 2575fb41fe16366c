#pragma once
// The code page text files and the rendered document are written in, and that files
// without a byte-order mark are read in: the system ANSI code page of this program.
//
// On Linux it is the locale's character set (the C locale's ASCII counts as UTF-8).
// TESSALINE_CODEPAGE overrides it with a Windows code page number (1252, 936, 65001, ...)
// or a character-set name ICU knows. An unknown value is an error, never a silent
// fall-back: system() raises it every time it is asked, so start-up can report it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <memory>
#include <string>

struct UConverter;

namespace tess {

// Closes an ICU converter.
struct UConverterCloser
{
    void operator()(UConverter *c) const;
};
using ConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

class CodePage
{
public:
    // Windows code page number, e.g. 1252 or 936; raises tess::Exception when unknown.
    static CodePage fromNumber(int number);
    // A number as above or a character-set name ICU knows; raises tess::Exception when unknown.
    static CodePage fromSetting(const QString &value);
    // TESSALINE_CODEPAGE when set and not empty, else the locale's character set.
    static CodePage fromEnvironment();
    // fromEnvironment(), worked out once for the run.
    static const CodePage &system();
    static const CodePage &utf8();

    // Unmappable characters take ICU's best fit where it has one, else "?".
    QByteArray encode(QStringView text) const;

    // Encodes a text handed over in pieces exactly as encode() would the whole.
    class Encoder
    {
    public:
        Encoder(const CodePage &codePage, qsizetype expectedUnits);
        ~Encoder();
        Encoder(const Encoder &) = delete;
        Encoder &operator=(const Encoder &) = delete;
        void add(QStringView piece);
        QByteArray finish();

    private:
        void convert(QStringView piece, bool flush);

        ConverterPtr m_converter;
        QByteArray m_out;
        qsizetype m_used = 0;
        int m_maxCharSize;
        // UTF-8: a piece without surrogates goes through Qt's vectorised encoder, which gives
        // ICU's bytes for it; the rest, and what follows a surrogate ICU may hold, go to ICU.
        bool m_utf8 = false;
        bool m_icuHoldsLead = false;
        QStringEncoder m_qtUtf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    };

    // Hands many short pieces to an encoder in few calls: they gather in a buffer that stays in
    // the cache. A long piece goes straight through, after what has gathered before it.
    class StagedEncoder
    {
    public:
        explicit StagedEncoder(Encoder &encoder)
            : m_encoder(encoder)
        {
        }
        void add(const char16_t *units, qsizetype count);
        // Everything added, in order.
        QByteArray finish();

    private:
        void flush();

        static constexpr qsizetype stageSize = 16384;
        Encoder &m_encoder;
        qsizetype m_staged = 0;
        char16_t m_stage[stageSize];
    };

    // Bytes the code page does not define come out as ICU maps them.
    QString decode(QByteArrayView bytes) const;

    // Decodes bytes handed over in pieces exactly as decode() would the whole, straight into
    // the text it returns: no piece is kept.
    class Decoder
    {
    public:
        Decoder(const CodePage &codePage, qsizetype expectedUnits);
        ~Decoder();
        Decoder(const Decoder &) = delete;
        Decoder &operator=(const Decoder &) = delete;
        void add(QByteArrayView piece) { convert(piece, false); }
        QString finish();

    private:
        void convert(QByteArrayView piece, bool flush);

        ConverterPtr m_converter;
        QString m_out;
        qsizetype m_used = 0;
    };
    // A WHATWG encoding label for the same code page, for the web engine.
    QByteArray webCharset() const { return m_webCharset; }
    // ICU's canonical converter name.
    QString name() const { return QString::fromStdString(m_icuName); }
    // The most bytes one character takes.
    int maxCharSize() const { return m_maxCharSize; }

private:
    CodePage(std::string icuName, QByteArray webCharset);

    std::string m_icuName;
    QByteArray m_webCharset;
    int m_maxCharSize = 1;
    bool m_unicode = false;
};

} // namespace tess
