/*
 * Keeps the program's profile in a per-user INI file through QSettings, with each value stored
 * under "section/key". Integers are written as numbers and read back through their text, strings
 * pass through QString, and binary blobs are stored as QByteArray values.
 */
#include "ui/framework/settings_profile.h"

namespace {
QString KeyPath(std::string_view section, std::string_view key)
{
    // The views are not NUL-terminated, so their sizes are passed; section "Window" with key
    // "Width" gives "Window/Width".
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
           QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}
}  // namespace

SettingsProfile::SettingsProfile()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Koptra"), QStringLiteral("Koptra"))
{
}

int SettingsProfile::GetInt(std::string_view section, std::string_view key, int fallback) const
{
    const QVariant value = settings_.value(KeyPath(section, key));
    if (!value.isValid()) return fallback;
    bool ok = false;
    // Base 0 reads C-style text, so " 0x10 " gives 16 and "010" gives 8; any unparsable text gives
    // the fallback.
    const int number = value.toString().trimmed().toInt(&ok, 0);
    return ok ? number : fallback;
}

std::wstring SettingsProfile::GetString(std::string_view section, std::string_view key,
                                        const std::wstring& fallback) const
{
    const QVariant value = settings_.value(KeyPath(section, key));
    // A stored empty string comes back empty, not as the fallback.
    return value.isValid() ? value.toString().toStdWString() : fallback;
}

void SettingsProfile::WriteInt(std::string_view section, std::string_view key, int value)
{
    settings_.setValue(KeyPath(section, key), value);
}

void SettingsProfile::WriteString(std::string_view section, std::string_view key, const std::wstring& value)
{
    settings_.setValue(KeyPath(section, key), QString::fromStdWString(value));
}

QByteArray SettingsProfile::GetBinary(std::string_view section, std::string_view key) const
{
    return settings_.value(KeyPath(section, key)).toByteArray();
}

void SettingsProfile::WriteBinary(std::string_view section, std::string_view key, const QByteArray& value)
{
    settings_.setValue(KeyPath(section, key), value);
}
