/*
 * Keeps profile values in two public maps that tests can seed and inspect directly, one for
 * integers and one for wide strings. Each read looks up the section and key joined by a slash, and
 * returns the caller's fallback when nothing was written under that key.
 */
#pragma once
// A profile in memory for headless tests.

#include "appcore/settings/profile.h"

#include <map>
#include <string>

class MemoryProfile : public Profile {
public:
    std::map<std::string, int> ints;
    std::map<std::string, std::wstring> strings;

    int GetInt(std::string_view section, std::string_view key, int fallback) const override
    {
        const auto it = ints.find(Key(section, key));
        return it == ints.end() ? fallback : it->second;
    }
    std::wstring GetString(std::string_view section, std::string_view key, const std::wstring& fallback) const override
    {
        const auto it = strings.find(Key(section, key));
        return it == strings.end() ? fallback : it->second;
    }
    void WriteInt(std::string_view section, std::string_view key, int value) override { ints[Key(section, key)] = value; }
    void WriteString(std::string_view section, std::string_view key, const std::wstring& value) override
    {
        strings[Key(section, key)] = value;
    }

private:
    // The slash is not escaped, so section "a/b" with key "c" and section "a" with key "b/c" share
    // the entry "a/b/c".
    static std::string Key(std::string_view section, std::string_view key)
    {
        return std::string(section) + "/" + std::string(key);
    }
};
