#include "base/system_reason.h"

#include <cerrno>
#include <cstring>

int FailureErrno()
{
    return errno ? errno : EIO;
}

std::string SystemReason(int error)
{
    char buffer[256];
    // The GNU strerror_r answers with a pointer that may or may not be the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

std::wstring WithSystemReason(const std::wstring& message, const std::wstring& path, const std::wstring& reason)
{
    if (reason.empty() || message.ends_with(reason)) return message;
    if (message.find(path) == std::wstring::npos) return message + L"\n\n\"" + path + L"\": " + reason;
    return message + L"\n\n" + reason;
}
