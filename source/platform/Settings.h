// SPDX-License-Identifier: MIT
#pragma once
// The per-user settings store, addressed by application name, section and key; values are text.
// The real store is one INI file per application name in the user's configuration folder
// ($XDG_CONFIG_HOME, normally ~/.config): "<config>/<application name>.ini", one [section]
// group per section.
#include <QString>

namespace platform {

class ISettings {
public:
    virtual ~ISettings() = default;
    // The stored text, or defaultValue when the key does not exist.
    virtual QString GetSetting(const QString& appName, const QString& section, const QString& key,
                               const QString& defaultValue = QString()) = 0;
    // Writes the text (throws platform::Error when the store cannot be written).
    virtual void SaveSetting(const QString& appName, const QString& section, const QString& key,
                             const QString& value) = 0;
};

class IniSettings : public ISettings {
public:
    // The file that holds an application's settings.
    static QString filePath(const QString& appName);

    QString GetSetting(const QString& appName, const QString& section, const QString& key,
                       const QString& defaultValue = QString()) override;
    void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) override;
};

// Through Services::settings().
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

} // namespace platform
