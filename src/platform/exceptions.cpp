#include "exceptions.h"

#include "paths.h"

namespace tess {

// Not inlined, so that the return address lies in the code that raised the error.
__attribute__((noinline)) Exception::Exception(QString message)
    : m_raiseAddress(__builtin_extract_return_addr(__builtin_return_address(0)))
    , m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

Exception::~Exception() = default;

QString oleErrorMessage(const QString &description, std::int32_t errorCode)
{
    QString text = trimErrorText(description);
    if (text.isEmpty())
        text =
            QString::fromUtf16(msg::OleError)
                .arg(
                    QStringLiteral("%1").arg(static_cast<std::uint32_t>(errorCode), 8, 16, QLatin1Char('0')).toUpper());
    return text;
}

} // namespace tess
