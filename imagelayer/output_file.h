#pragma once
// A new file written through a buffer of its own, with every write, the flush and the close
// checked. A file that could not be completed is removed again, so a failed save never leaves
// half a file behind.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an open file that was not committed is abandoned
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path` for binary writing.
    bool Open(const wchar_t* path);

    void Write(std::string_view bytes)
    {
        if (buffer_.size() + bytes.size() > kFlushSize) Drain();
        buffer_.append(bytes);
    }
    void Put(char c)
    {
        if (buffer_.size() >= kFlushSize) Drain();
        buffer_.push_back(c);
    }

    // Flushes and closes. True when every byte reached the file; otherwise the file is removed.
    bool Commit();

private:
    static constexpr size_t kFlushSize = 1 << 16;

    void Drain();
    void Abandon();

    FILE* file_ = nullptr;
    std::string path_;  // UTF-8, for removing an abandoned file
    std::string buffer_;
    bool failed_ = false;
};
