#pragma once
// Makes a file unwritable while it lives, for root too: permission bits do not stop root,
// the immutable flag does, where the file system has it.

#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_native(QFile::encodeName(path))
    {
        if (::geteuid() == 0) {
            m_immutable = std::system(("chattr +i '" + m_native + "' 2>/dev/null").constData()) == 0;
            return;
        }
        QFile::setPermissions(path, QFile::ReadOwner);
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            std::system(("chattr -i '" + m_native + "'").constData());
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // False when running as root where the flag cannot be set: the test has to be skipped.
    bool holds() const { return m_immutable || ::geteuid() != 0; }
    // The system's text for the refused write.
    static QString reason()
    {
        return ::geteuid() == 0 ? QStringLiteral("Operation not permitted") : QStringLiteral("Permission denied");
    }

private:
    QByteArray m_native;
    bool m_immutable = false;
};
