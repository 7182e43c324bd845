#pragma once
// The program's persistent profile: integers and strings by section and key. The application
// backs it with its settings file; tests use a map.

#include <string>
#include <string_view>

class Profile {
public:
    virtual ~Profile() = default;
    // A missing or non-numeric entry reads as `fallback`.
    virtual int GetInt(std::string_view section, std::string_view key, int fallback) const = 0;
    virtual std::wstring GetString(std::string_view section, std::string_view key,
                                   const std::wstring& fallback) const = 0;
    virtual void WriteInt(std::string_view section, std::string_view key, int value) = 0;
    virtual void WriteString(std::string_view section, std::string_view key,
                             const std::wstring& value) = 0;
};
