#pragma once
// The profile on QSettings: an INI file of organisation and application "Koptra".

#include "appcore/settings/profile.h"

#include <QSettings>

class SettingsProfile : public Profile {
public:
    SettingsProfile();
    int GetInt(std::string_view section, std::string_view key, int fallback) const override;
    std::wstring GetString(std::string_view section, std::string_view key,
                           const std::wstring& fallback) const override;
    void WriteInt(std::string_view section, std::string_view key, int value) override;
    void WriteString(std::string_view section, std::string_view key, const std::wstring& value) override;

    // Binary blobs of the window layout (geometry, bar state); empty when absent.
    QByteArray GetBinary(std::string_view section, std::string_view key) const;
    void WriteBinary(std::string_view section, std::string_view key, const QByteArray& value);

    QSettings& Settings() { return settings_; }

private:
    mutable QSettings settings_;
};
