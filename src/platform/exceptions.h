#pragma once
// The error classes every failure of the program is raised as. Each carries the
// message shown to the user; the class tree mirrors the one the messages belong to.
// Code tells the classes apart by their C++ type; the names are for the fatal report.

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace tess {

class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override;
    Exception(const Exception &) = default;
    Exception &operator=(const Exception &) = default;

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    virtual const char *className() const noexcept { return "Exception"; }

    // The code address that raised the error, for the fatal report.
    const void *raiseAddress() const noexcept { return m_raiseAddress; }

    // The file a failure inside it is about, when the message does not name it: the box
    // names it beside the message, which stays the reader's own.
    const QString &fileName() const noexcept { return m_fileName; }
    void setFileName(QString fileName) { m_fileName = std::move(fileName); }

private:
    const void *m_raiseAddress;
    QString m_message;
    QString m_fileName;
    std::string m_utf8;
};

#define TESS_EXCEPTION_CLASS(Name, Base)                                                                               \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        /* Inlined, so the base records the address of the code that raised it. */                                     \
        [[gnu::always_inline]] explicit Name(QString message)                                                          \
            : Base(std::move(message))                                                                                 \
        {                                                                                                              \
        }                                                                                                              \
        const char *className() const noexcept override { return #Name; }                                              \
    };

TESS_EXCEPTION_CLASS(EAbort, Exception)
TESS_EXCEPTION_CLASS(EHeapException, Exception)
TESS_EXCEPTION_CLASS(EOutOfMemory, EHeapException)
TESS_EXCEPTION_CLASS(EStreamError, Exception)
TESS_EXCEPTION_CLASS(EFileStreamError, EStreamError)
TESS_EXCEPTION_CLASS(EFCreateError, EFileStreamError)
TESS_EXCEPTION_CLASS(EFOpenError, EFileStreamError)
TESS_EXCEPTION_CLASS(EFilerError, EStreamError)
TESS_EXCEPTION_CLASS(EReadError, EFilerError)
TESS_EXCEPTION_CLASS(EWriteError, EFilerError)
TESS_EXCEPTION_CLASS(EClassNotFound, EFilerError)
TESS_EXCEPTION_CLASS(EInvalidImage, EFilerError)
TESS_EXCEPTION_CLASS(EComponentError, Exception)
TESS_EXCEPTION_CLASS(EInvalidOperation, Exception)
TESS_EXCEPTION_CLASS(EIntfCastError, Exception)
TESS_EXCEPTION_CLASS(EOleError, Exception)

#undef TESS_EXCEPTION_CLASS

// The description of a failed call with trailing characters up to U+0020 and full stops
// removed, or "OLE error" and the code in hexadecimal when that leaves nothing.
QString oleErrorMessage(const QString &description, std::int32_t errorCode);

// A failed call into the web engine that reports only a code.
class EOleSysError : public EOleError
{
public:
    [[gnu::always_inline]] EOleSysError(const QString &description, std::int32_t errorCode)
        : EOleError(oleErrorMessage(description, errorCode))
        , m_errorCode(errorCode)
    {
    }
    std::int32_t errorCode() const noexcept { return m_errorCode; }
    const char *className() const noexcept override { return "EOleSysError"; }

private:
    std::int32_t m_errorCode;
};

// A failed call that also reported a description and where it came from.
class EOleException : public EOleSysError
{
public:
    [[gnu::always_inline]] EOleException(const QString &description, std::int32_t errorCode, QString source = {})
        : EOleSysError(description, errorCode)
        , m_source(std::move(source))
    {
    }
    const QString &source() const noexcept { return m_source; }
    const char *className() const noexcept override { return "EOleException"; }

private:
    QString m_source;
};

// The fixed message texts, one place for all of them.
namespace msg {
inline constexpr char16_t FOpenError[] = u"Cannot open file \"%1\". %2";
inline constexpr char16_t FCreateError[] = u"Cannot create file \"%1\". %2";
inline constexpr char16_t WriteError[] = u"Stream write error";
inline constexpr char16_t ReadError[] = u"Stream read error";
inline constexpr char16_t MemoTooLarge[] = u"Text exceeds memo capacity";
inline constexpr char16_t InvalidStreamFormat[] = u"Invalid stream format";
inline constexpr char16_t UnknownProperty[] = u"Property %1 does not exist";
inline constexpr char16_t InvalidPropertyPath[] = u"Invalid property path";
inline constexpr char16_t InvalidPropertyValue[] = u"Invalid property value";
inline constexpr char16_t ErrorReading[] = u"Error reading %1%2%3: %4";
inline constexpr char16_t DuplicateName[] = u"A component named %1 already exists";
inline constexpr char16_t InvalidName[] = u"''%1'' is not a valid component name";
inline constexpr char16_t ClassNotFound[] = u"Class %1 not found";
inline constexpr char16_t OleError[] = u"OLE error %1";
inline constexpr char16_t OutOfMemory[] = u"Out of memory";
} // namespace msg

} // namespace tess
