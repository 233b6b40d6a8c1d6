// SPDX-License-Identifier: MIT
#include "platform/Settings.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
// The text after "key=" in the group [section] of an INI file, or a null string.
QString rawValue(const QString& path, const QString& section, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString wantedGroup = QLatin1Char('[') + section + QLatin1Char(']');
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line.compare(wantedGroup, Qt::CaseInsensitive) == 0;
        } else if (inGroup) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed() == key)
                return line.mid(eq + 1).trimmed();
        }
    }
    return {};
}
} // namespace

QString IniSettings::filePath(const QString& appName)
{
    QString name = appName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("untitled");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QLatin1Char('/') + name + QStringLiteral(".ini");
}

QString IniSettings::GetSetting(const QString& appName, const QString& section, const QString& key,
                                const QString& defaultValue)
{
    QSettings store(filePath(appName), QSettings::IniFormat);
    store.beginGroup(section);
    if (!store.contains(key))
        return defaultValue;
    const QVariant v = store.value(key);
    // An unquoted value with commas in a hand-edited file reads as a list, which loses the
    // blanks around the commas; the line as it stands in the file is the value meant.
    if (v.typeId() == QMetaType::QStringList) {
        const QString raw = rawValue(filePath(appName), section, key);
        return raw.isNull() ? v.toStringList().join(QStringLiteral(",")) : raw;
    }
    return v.toString();
}

void IniSettings::SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    QSettings store(filePath(appName), QSettings::IniFormat);
    store.beginGroup(section);
    store.setValue(key, value);
    store.endGroup();
    store.sync();
    bool written = store.status() == QSettings::NoError;
    if (store.status() == QSettings::FormatError) {
        // The file held lines that are no settings (a stray line of text). What could be read was
        // written back with the new value, the stray lines dropped; but the format error stays
        // reported, even after a write that went well, so whether it did shows in the file alone.
        QSettings check(filePath(appName), QSettings::IniFormat);
        check.beginGroup(section);
        written = check.status() == QSettings::NoError && check.contains(key) && check.value(key).toString() == value;
    }
    if (!written)
        throw Error(err::InvalidProperty,
                    QStringLiteral("The settings file '%1' could not be written.")
                        .arg(QDir::toNativeSeparators(store.fileName())));
}

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue)
{
    return Services::settings().GetSetting(appName, section, key, defaultValue);
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    Services::settings().SaveSetting(appName, section, key, value);
}

} // namespace platform
