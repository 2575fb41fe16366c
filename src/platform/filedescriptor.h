/*
 * Holds at most one descriptor, any negative value meaning none, so moved-from or released objects
 * close nothing.
 */
#pragma once

#include <utility>

#include <unistd.h>

namespace tess {

// Owns a POSIX file descriptor and closes it when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(other.release())
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        // The old descriptor closes with this temporary; on self-move, release() empties m_fd
        // first, so the exchange restores it.
        FileDescriptor old(std::exchange(m_fd, other.release()));
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace tess
