/*
 * Chooses a code page and converts text to and from it with ICU. A number, a setting or the
 * environment leads to a converter name and a web label, and system() keeps the environment's
 * outcome for the life of the process. Each Encoder and Decoder opens its own converter by that
 * name, takes text in pieces and holds back a character split between two of them. finish must
 * come last: it ends the text and moves the buffer out. StagedEncoder gathers short pieces before
 * they reach an Encoder.
 */
#include "codepage.h"

#include <cstring>

#include "exceptions.h"

#include <unicode/ucnv.h>

#include <algorithm>

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <variant>

namespace tess {

namespace {

// Windows code pages and the ICU tables that match Windows' own (the "-2000" tables and
// ibm-943_P15A-2003 are ICU's captures of Windows 2000's 874, 932, 936, 949 and 950),
// with the label the web engine knows each by.
struct CodePageRow
{
    int number;
    const char *icuName;
    const char *webLabel;
};

constexpr CodePageRow codePageTable[] = {
    {874, "windows-874-2000", "windows-874"},
    {932, "ibm-943_P15A-2003", "shift_jis"},
    {936, "windows-936-2000", "gbk"},
    {949, "windows-949-2000", "euc-kr"},
    {950, "windows-950-2000", "big5"},
    {1250, "windows-1250", "windows-1250"},
    {1251, "windows-1251", "windows-1251"},
    {1252, "windows-1252", "windows-1252"},
    {1253, "windows-1253", "windows-1253"},
    {1254, "windows-1254", "windows-1254"},
    {1255, "windows-1255", "windows-1255"},
    {1256, "windows-1256", "windows-1256"},
    {1257, "windows-1257", "windows-1257"},
    {1258, "windows-1258", "windows-1258"},
    {866, "ibm-866_P100-1995", "ibm866"},
    {20866, "KOI8-R", "koi8-r"},
    {21866, "KOI8-U", "koi8-u"},
    {51932, "EUC-JP", "euc-jp"},
    {54936, "GB18030", "gb18030"},
    {65001, "UTF-8", "utf-8"},
};

constexpr char16_t unknownCodePage[] =
    u"Unknown code page \"%1\" in TESSALINE_CODEPAGE: give a Windows code page number such as "
    u"1252 or a character-set name such as windows-1252";
constexpr char16_t unknownLocaleCharset[] =
    u"The character set \"%1\" of the locale is not supported; set TESSALINE_CODEPAGE";

// Failure shows as a null pointer, which canonicalName turns into an empty string and converterFor
// into an exception.
ConverterPtr openConverter(const char *name)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open(name, &err));
    if (U_FAILURE(err))
        return {};
    return c;
}

// ICU's canonical name for name, empty when ICU does not know it.
std::string canonicalName(const std::string &name)
{
    if (name.empty())
        return {}; // ucnv_open("") would open ICU's default converter
    const ConverterPtr c = openConverter(name.c_str());
    if (!c)
        return {};
    UErrorCode err = U_ZERO_ERROR;
    const char *canonical = ucnv_getName(c.get(), &err);
    return U_SUCCESS(err) && canonical ? std::string(canonical) : std::string();
}

// The table's names may be aliases to ICU, so they are resolved before comparing. That opens a
// converter for row after row until one matches, and canonical must already be in ICU's own form.
const CodePageRow *rowForIcuName(const std::string &canonical)
{
    for (const auto &row : codePageTable) {
        if (canonicalName(row.icuName) == canonical)
            return &row;
    }
    return nullptr;
}

QByteArray webLabelFor(const std::string &canonical)
{
    if (const CodePageRow *row = rowForIcuName(canonical))
        return QByteArray(row->webLabel);
    // Outside the table, the first of these standards that has a name for the converter supplies
    // the label. If none has, the label stays empty.
    for (const char *standard : {"MIME", "IANA", "WINDOWS"}) {
        UErrorCode err = U_ZERO_ERROR;
        const char *label = ucnv_getStandardName(canonical.c_str(), standard, &err);
        if (U_SUCCESS(err) && label)
            return QByteArray(label).toLower();
    }
    return {};
}

bool isUnicodeConverter(UConverter *c)
{
    switch (ucnv_getType(c)) {
    case UCNV_UTF8:
    case UCNV_CESU8:
    case UCNV_UTF16:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF7:
    case UCNV_SCSU:
    case UCNV_BOCU1: return true;
    default: return false;
    }
}

} // namespace

// icuName must be one that ICU can open, since the converter is queried at once. It serves for
// these two facts alone and closes when the constructor ends.
CodePage::CodePage(std::string icuName, QByteArray webCharset)
    : m_icuName(std::move(icuName))
    , m_webCharset(std::move(webCharset))
{
    const ConverterPtr c = openConverter(m_icuName.c_str());
    m_maxCharSize = ucnv_getMaxCharSize(c.get());
    m_unicode = isUnicodeConverter(c.get());
}

CodePage CodePage::fromNumber(int number)
{
    for (const auto &row : codePageTable) {
        if (row.number == number)
            return CodePage(row.icuName, row.webLabel);
    }
    // Other numbers as ICU knows them (cp437, cp850, ...).
    if (number > 0) {
        // For 437 this tries windows-437, then cp437, and takes the first that ICU knows.
        for (const char *prefix : {"windows-", "cp"}) {
            const std::string canonical = canonicalName(prefix + std::to_string(number));
            if (!canonical.empty())
                return CodePage(canonical, webLabelFor(canonical));
        }
    }
    throw Exception(QString::fromUtf16(unknownCodePage).arg(number));
}

CodePage CodePage::fromSetting(const QString &value)
{
    const QString v = value.trimmed();
    bool isNumber = false;
    const int number = v.toInt(&isNumber);
    // Text that reads as a number is not tried as a name afterwards. The error is thrown anew so
    // that it quotes the setting as it was given.
    if (isNumber) {
        try {
            return fromNumber(number);
        } catch (const Exception &) {
            throw Exception(QString::fromUtf16(unknownCodePage).arg(value));
        }
    }
    // Blank text ends up here with an empty canonical name and so throws; fromEnvironment filters
    // it out beforehand.
    const std::string canonical = canonicalName(v.toStdString());
    if (canonical.empty())
        throw Exception(QString::fromUtf16(unknownCodePage).arg(value));
    return CodePage(canonical, webLabelFor(canonical));
}

CodePage CodePage::fromEnvironment()
{
    const QString setting = qEnvironmentVariable("TESSALINE_CODEPAGE");
    if (!setting.trimmed().isEmpty())
        return fromSetting(setting);

    // The character set setlocale(LC_ALL, "") would give, without changing the process's locale.
    std::string charset;
    // The name is copied into charset before freelocale, as the string may go with the locale. If
    // newlocale fails, charset stays empty and UTF-8 is used.
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
        charset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    // The C locale's ASCII: a system that has not chosen a character set is taken as UTF-8.
    if (charset.empty() || charset == "ANSI_X3.4-1968")
        return utf8();
    const std::string canonical = canonicalName(charset);
    if (canonical.empty())
        throw Exception(QString::fromUtf16(unknownLocaleCharset).arg(QString::fromStdString(charset)));
    return CodePage(canonical, webLabelFor(canonical));
}

const CodePage &CodePage::system()
{
    // The first call's outcome is kept, be it a page or an error. The exception has to be caught
    // inside the initialiser: one that escaped would leave the static uninitialised, and the next
    // call would read the environment again.
    static const std::variant<CodePage, Exception> chosen = []() -> std::variant<CodePage, Exception> {
        try {
            return fromEnvironment();
        } catch (const Exception &e) {
            return e;
        }
    }();
    if (const auto *error = std::get_if<Exception>(&chosen))
        throw *error;
    return std::get<CodePage>(chosen);
}

const CodePage &CodePage::utf8()
{
    static const CodePage page = fromNumber(65001);
    return page;
}

namespace {
ConverterPtr converterFor(const std::string &name, bool unicode)
{
    ConverterPtr c = openConverter(name.c_str());
    if (!c)
        throw Exception(QString::fromUtf16(unknownCodePage).arg(QString::fromStdString(name)));
    // Fallback mappings give the best fit a chance before the substitute character is written.
    ucnv_setFallback(c.get(), true);
    // Windows writes "?" where a code page has neither the character nor a best fit;
    // Unicode forms keep ICU's U+FFFD, as Windows does for them.
    if (!unicode) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &err);
    }
    return c;
}
} // namespace

QByteArray CodePage::encode(QStringView text) const
{
    if (text.isEmpty())
        return {};
    Encoder encoder(*this, text.size());
    encoder.add(text);
    return encoder.finish();
}

void UConverterCloser::operator()(UConverter *c) const
{
    ucnv_close(c);
}

CodePage::Encoder::Encoder(const CodePage &codePage, qsizetype expectedUnits)
    : m_converter(converterFor(codePage.m_icuName, codePage.m_unicode))
    , m_maxCharSize(codePage.m_maxCharSize)
    , m_utf8(codePage.m_icuName == utf8().m_icuName)
{
    // Sized for the worst case of the expected text: converted once, and the pages of the
    // buffer it does not need are never touched.
    m_out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(expectedUnits, m_maxCharSize));
}

CodePage::Encoder::~Encoder() = default;

namespace {
bool hasSurrogate(QStringView text)
{
    // The mask keeps the top five bits: 0xD83D and 0xDE00 both become 0xD800, while 0xE000 stays
    // 0xE000 and does not match.
    bool any = false;
    for (const QChar c : text)
        any |= (c.unicode() & 0xF800) == 0xD800;
    return any;
}
} // namespace

void CodePage::Encoder::convert(QStringView piece, bool flush)
{
    // ICU's macro allows ten units beyond the length: 100 units at 3 bytes each reserve 110 * 3 =
    // 330 bytes after those in use.
    const qsizetype need = m_used + UCNV_GET_MAX_BYTES_FOR_STRING(piece.size(), m_maxCharSize);
    // Growing by at least half keeps a run of small pieces from copying the buffer each time. With
    // 1000 bytes and a need of 1100, it becomes 1500.
    if (need > m_out.size())
        m_out.resize(std::max(need, m_out.size() + m_out.size() / 2));
    if (m_utf8 && !piece.isEmpty()) {
        // Qt's encoder may write only while ICU holds nothing, or the held surrogate would come
        // out after this piece. If one piece ends in 0xD83D, the next goes to ICU even when it has
        // no surrogate itself.
        if (!m_icuHoldsLead && !hasSurrogate(piece)) {
            char *const start = m_out.data();
            m_used = m_qtUtf8.appendToBuffer(start + m_used, piece) - start;
            piece = QStringView(); // ICU, holding nothing, still ends the text on a flush
        } else {
            // ICU may hold a surrogate at a piece's end, even a lone trail one, until it sees more.
            m_icuHoldsLead = !flush && QChar::isSurrogate(piece.back().unicode());
        }
    }
    // Taken after the resize above, which may have moved the buffer.
    char *const begin = m_out.data();
    char *target = begin + m_used;
    const UChar *source = reinterpret_cast<const UChar *>(piece.utf16());
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(m_converter.get(), &target, begin + m_out.size(), &source, source + piece.size(), nullptr, flush,
                     &err);
    // Room for the worst case was reserved, so there is no retry for a full buffer as in
    // Decoder::convert.
    if (U_FAILURE(err))
        throw EOutOfMemory(QString::fromUtf16(msg::OutOfMemory));
    m_used = target - begin;
}

void CodePage::Encoder::add(QStringView piece)
{
    if (!piece.isEmpty())
        convert(piece, false);
}

QByteArray CodePage::Encoder::finish()
{
    // An empty piece with flush set makes ICU write out what it still holds, such as a lone lead
    // surrogate at the end of the text.
    convert(QStringView(), true);
    m_out.truncate(m_used);
    return std::move(m_out);
}

void CodePage::StagedEncoder::add(const char16_t *units, qsizetype count)
{
    if (count == 0)
        return; // an empty line's units may be no pointer at all
    // Long runs skip the copy into the stage. Were the stage 1000 units, 501 would go straight to
    // the encoder and 500 would be staged.
    if (count > stageSize / 2) {
        // The text's order is the bytes' order: what is staged goes first.
        flush();
        m_encoder.add(QStringView(units, count));
        return;
    }
    // count is at most half the stage here, so it fits once the stage has been emptied.
    if (m_staged + count > stageSize)
        flush();
    std::memcpy(m_stage + m_staged, units, size_t(count) * sizeof(char16_t));
    m_staged += count;
}

void CodePage::StagedEncoder::flush()
{
    // This hands the units on without ending the text, so a surrogate pair split between two
    // flushes still joins in the encoder. An empty stage is ignored there.
    m_encoder.add(QStringView(m_stage, m_staged));
    m_staged = 0;
}

QByteArray CodePage::StagedEncoder::finish()
{
    // Units still in the stage would be lost if the encoder finished first.
    flush();
    return m_encoder.finish();
}

// expectedUnits is only a first size, since convert enlarges the buffer when needed. The contents
// are uninitialised, and just the first m_used units count.
CodePage::Decoder::Decoder(const CodePage &codePage, qsizetype expectedUnits)
    : m_converter(converterFor(codePage.m_icuName, codePage.m_unicode))
    , m_out(expectedUnits + 16, Qt::Uninitialized)
{
}

CodePage::Decoder::~Decoder() = default;

void CodePage::Decoder::convert(QByteArrayView piece, bool flush)
{
    // An empty view may carry a null pointer, so ICU gets a real address with no bytes after it.
    static const char none = 0;
    const char *source = piece.isEmpty() ? &none : piece.data();
    const char *const sourceEnd = source + piece.size();
    // On overflow ICU has already moved source and target past what it converted. source lives
    // outside the loop and m_used is updated before the error is tested, so the next round
    // continues where this one stopped. A buffer of 100 units grows to 100 + 50 + 16 = 166.
    for (;;) {
        UChar *const begin = reinterpret_cast<UChar *>(m_out.data());
        UChar *target = begin + m_used;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(m_converter.get(), &target, begin + m_out.size(), &source, sourceEnd, nullptr, flush, &err);
        m_used = target - begin;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            m_out.resize(m_out.size() + m_out.size() / 2 + 16);
            continue;
        }
        // Malformed bytes do not count as a failure: ICU's default callback puts a substitute
        // character in their place.
        if (U_FAILURE(err))
            throw EOutOfMemory(QString::fromUtf16(msg::OutOfMemory));
        return;
    }
}

QString CodePage::Decoder::finish()
{
    // Bytes of a character cut off at the end of the input are held until this flush, which turns
    // them into a substitute.
    convert(QByteArrayView(), true);
    m_out.truncate(m_used);
    return std::move(m_out);
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return {};
    // A fresh converter for each call means that no partial character carries over from one text
    // to the next.
    const ConverterPtr c = converterFor(m_icuName, m_unicode);
    // No code page in use gives more than one unit a byte; grow if one does.
    QString out(bytes.size() + 16, Qt::Uninitialized);
    const char *source = bytes.data();
    const char *const sourceEnd = source + bytes.size();
    qsizetype used = 0;
    for (;;) {
        UChar *const begin = reinterpret_cast<UChar *>(out.data());
        UChar *target = begin + used;
        UErrorCode err = U_ZERO_ERROR;
        // flush is true from the first round because all the bytes are present. After an overflow
        // the call is simply repeated with the advanced source, as in Decoder::convert.
        ucnv_toUnicode(c.get(), &target, begin + out.size(), &source, sourceEnd, nullptr, true, &err);
        used = target - begin;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() + out.size() / 2 + 16);
            continue;
        }
        if (U_FAILURE(err))
            throw EOutOfMemory(QString::fromUtf16(msg::OutOfMemory));
        break;
    }
    out.truncate(used);
    return out;
}

} // namespace tess
