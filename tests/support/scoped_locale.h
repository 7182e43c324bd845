#pragma once
// Switches a locale category for the lifetime of the object, to prove what follows it and what
// ignores it.

#include <clocale>
#include <string>

class ScopedLocale {
public:
    explicit ScopedLocale(int category, const char* name) : category_(category)
    {
        saved_ = std::setlocale(category, nullptr);
        ok_ = std::setlocale(category, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(category_, saved_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

private:
    int category_;
    std::string saved_;
    bool ok_;
};

// The decimal-comma locale the setup script generates.
#define KOPTRA_GERMAN_NUMBERS(name)                                                     \
    ScopedLocale name(LC_ALL, "de_DE.UTF-8");                                           \
    if (!name.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed (run scripts/setup)"
