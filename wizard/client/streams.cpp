/*
 * Moves bytes between callers and POSIX descriptors or a shared in-memory vector, signalling
 * failure by return value and, for files, a message in the inherited tracker. A file object opens
 * in its constructor, so a failed open shows in isOpen() and the tracker, and later reads or
 * writes return -1. The single-byte and vector overloads funnel into the virtual buffer versions.
 * Closing is final, and the file destructors close whatever is still open.
 */
#include "streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor, or -1 with the reason in `error`. Descriptor 0 (standard
// input was closed) is not kept: it is closed again and reported as bad.
int openFile(const std::string& path, int flags, std::string& error)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd >= 1)
        return fd;
    // Saved before the close below, which may overwrite errno.
    const int e = errno;
    if (fd == 0)
        ::close(fd);
    error = std::strerror(fd == 0 ? EBADF : e);
    return -1;
}

}  // namespace

long Input::read(unsigned char& byte)
{
    // Reading into a local leaves the caller's byte untouched at the end of input or on failure.
    unsigned char b = 0;
    const long n = read(&b, 1);
    if (n == 1)
        byte = b;
    return n;
}

int Output::write(unsigned char byte) { return write(&byte, 1); }

int Output::write(const std::vector<unsigned char>& bytes) { return write(bytes.data(), bytes.size()); }

FileInput::FileInput(std::string path) : m_path(std::move(path))
{
    std::string error;
    m_fd = openFile(m_path, O_RDONLY, error);
    if (m_fd < 0)
        reportError("Could not open FileInput from " + m_path + ": " + error);
}

FileInput::~FileInput() { close(); }

long FileInput::read(unsigned char* buffer, std::size_t count)
{
    if (m_fd < 0 || !buffer)
        return -1;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        reportError("FileInput could not read from " + m_path + ": " + std::strerror(errno));
        return -1;
    }
    // Covers just the n bytes delivered, so short reads still add up to the CRC of the whole
    // stream.
    if (m_crcEnabled)
        m_crc.update(buffer, std::size_t(n));
    return long(n);
}

uint64_t FileInput::sizeHint() const
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

bool FileInput::stamp(FileStamp& stamp) const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.mtimeSec = int64_t(st.st_mtim.tv_sec);
    stamp.mtimeNsec = int64_t(st.st_mtim.tv_nsec);
    return true;
}

void FileInput::close()
{
    if (m_fd < 0)
        return;
    if (::close(m_fd) != 0)
        reportError("FileInput could not close fd to " + m_path + ": " + std::strerror(errno));
    m_fd = -1;
}

FileOutput::FileOutput(std::string path) : m_path(std::move(path))
{
    std::string error;
    m_fd = openFile(m_path, O_WRONLY | O_CREAT | O_TRUNC, error);
    if (m_fd < 0)
        reportError("Could not open FileOutput to " + m_path + ": " + error);
}

FileOutput::~FileOutput() { close(); }

int FileOutput::write(const unsigned char* buffer, std::size_t count)
{
    if (m_fd < 0 || !buffer)
        return -1;
    // A write may take less than asked: of 10 bytes, if 4 go out, the buffer advances by 4 and the
    // loop continues with 6.
    while (count > 0) {
        const ssize_t n = ::write(m_fd, buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so a full disk is reported instead of a stale reason.
            reportError("FileOutput could not write to " + m_path + ": " +
                        std::strerror(n == 0 ? ENOSPC : errno));
            return -1;
        }
        buffer += n;
        count -= std::size_t(n);
    }
    return 0;
}

void FileOutput::close()
{
    if (m_fd < 0)
        return;
    if (::close(m_fd) != 0)
        reportError("FileOutput could not close fd to " + m_path + ": " + std::strerror(errno));
    // Dropped even when close fails, so the descriptor is not closed twice.
    m_fd = -1;
}

int VectorOutput::write(const unsigned char* buffer, std::size_t count)
{
    if (m_closed || !buffer)
        return -1;
    m_data->insert(m_data->end(), buffer, buffer + count);
    return 0;
}

std::shared_ptr<std::vector<unsigned char>> VectorOutput::getData()
{
    // Closing first makes later writes return -1, so they cannot change the vector the caller now
    // shares.
    close();
    return m_data;
}

std::string VectorOutput::toString()
{
    close();
    return std::string(m_data->begin(), m_data->end());
}
