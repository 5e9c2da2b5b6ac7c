#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "crc32.h"
#include "errortracker.h"

// Abstract byte source. read() returns the number of bytes read, 0 at the end
// and a negative number on failure (the reason goes to the tracker).
class Input : public ErrorTracker {
public:
    virtual ~Input() = default;
    virtual long read(unsigned char* buffer, std::size_t count) = 0;
    virtual long read(unsigned char& byte);
    virtual void close() = 0;
    virtual uint32_t getCrc32() = 0;
};

// Abstract byte sink. write() returns 0 on success, a negative number on failure.
class Output : public ErrorTracker {
public:
    virtual ~Output() = default;
    virtual int write(const unsigned char* buffer, std::size_t count) = 0;
    virtual int write(unsigned char byte);
    virtual int write(const std::vector<unsigned char>& bytes);
    virtual void close() = 0;
};

// Identity and state of an open file, to notice a file that changed between two reads.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && mtimeSec == o.mtimeSec &&
               mtimeNsec == o.mtimeNsec;
    }
};

class FileInput : public Input {
public:
    explicit FileInput(std::string path);
    ~FileInput() override;
    using Input::read;
    long read(unsigned char* buffer, std::size_t count) override;
    void close() override;
    uint32_t getCrc32() override { return m_crc.getResult(); }
    bool isOpen() const { return m_fd >= 0; }
    // Size of the open file in bytes, 0 when unknown (for reserving memory only).
    uint64_t sizeHint() const;
    bool stamp(FileStamp& stamp) const;
    // A second read of a file already checked need not pay for the CRC again.
    void setCrcEnabled(bool enabled) { m_crcEnabled = enabled; }

private:
    std::string m_path;
    int m_fd = -1;
    Crc32 m_crc;
    bool m_crcEnabled = true;
};

// Created with mode 0600: result files may hold credentials (option files).
class FileOutput : public Output {
public:
    explicit FileOutput(std::string path);
    ~FileOutput() override;
    using Output::write;
    int write(const unsigned char* buffer, std::size_t count) override;
    void close() override;
    bool isOpen() const { return m_fd >= 0; }

private:
    std::string m_path;
    int m_fd = -1;
};

class VectorOutput : public Output {
public:
    VectorOutput() : m_data(std::make_shared<std::vector<unsigned char>>()) {}
    using Output::write;
    int write(const unsigned char* buffer, std::size_t count) override;
    void close() override { m_closed = true; }
    std::shared_ptr<std::vector<unsigned char>> getData();
    std::string toString();

private:
    bool m_closed = false;
    std::shared_ptr<std::vector<unsigned char>> m_data;
};

// Accepts and drops everything: the sink for a result nobody wants to keep.
class NullOutput : public Output {
public:
    using Output::write;
    int write(const unsigned char*, std::size_t) override { return 0; }
    void close() override {}
};
