#include "exceptions.h"

#include <cstring>

namespace tess {

// Not inlined, so that the return address lies in the code that raised the error.
__attribute__((noinline)) Exception::Exception(QString message)
    : m_raiseAddress(__builtin_extract_return_addr(__builtin_return_address(0)))
    , m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

Exception::~Exception() = default;

bool Exception::inheritsFrom(const char *name) const noexcept
{
    return std::strcmp(name, "Exception") == 0;
}

const Exception &Exception::innermost() const noexcept
{
    const Exception *e = this;
    while (e->inner())
        e = e->inner();
    return *e;
}

#define TESS_EXCEPTION_INHERITS(Name, Base)                                       \
    bool Name::inheritsFrom(const char *name) const noexcept                      \
    {                                                                             \
        return std::strcmp(name, #Name) == 0 || Base::inheritsFrom(name);         \
    }

TESS_EXCEPTION_INHERITS(EAbort, Exception)
TESS_EXCEPTION_INHERITS(EHeapException, Exception)
TESS_EXCEPTION_INHERITS(EOutOfMemory, EHeapException)
TESS_EXCEPTION_INHERITS(EStreamError, Exception)
TESS_EXCEPTION_INHERITS(EFileStreamError, EStreamError)
TESS_EXCEPTION_INHERITS(EFCreateError, EFileStreamError)
TESS_EXCEPTION_INHERITS(EFOpenError, EFileStreamError)
TESS_EXCEPTION_INHERITS(EFilerError, EStreamError)
TESS_EXCEPTION_INHERITS(EReadError, EFilerError)
TESS_EXCEPTION_INHERITS(EWriteError, EFilerError)
TESS_EXCEPTION_INHERITS(EClassNotFound, EFilerError)
TESS_EXCEPTION_INHERITS(EInvalidImage, EFilerError)
TESS_EXCEPTION_INHERITS(EComponentError, Exception)
TESS_EXCEPTION_INHERITS(EInvalidOperation, Exception)
TESS_EXCEPTION_INHERITS(EIntfCastError, Exception)
TESS_EXCEPTION_INHERITS(EOleError, Exception)
TESS_EXCEPTION_INHERITS(EOleSysError, EOleError)
TESS_EXCEPTION_INHERITS(EOleException, EOleSysError)

#undef TESS_EXCEPTION_INHERITS

QString format(const char16_t *pattern, std::initializer_list<QString> args)
{
    const QString p = QString::fromUtf16(pattern);
    QString out;
    out.reserve(p.size() + 64);
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == u'%' && i + 1 < p.size() && p.at(i + 1).isDigit()) {
            const auto n = static_cast<std::size_t>(p.at(i + 1).digitValue());
            if (n >= 1 && n <= args.size()) {
                out += *(args.begin() + (n - 1));
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace tess
