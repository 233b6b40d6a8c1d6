#include "platform/settings.h"
#include "platform/errors.h"
#include "platform/services.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

QString IniSettings::filePath(const QString& appName) {
    QString name = appName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty()) name = QStringLiteral("untitled");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QLatin1Char('/') + name + QStringLiteral(".ini");
}

QString IniSettings::GetSetting(const QString& appName, const QString& section, const QString& key,
                                const QString& defaultValue) {
    QSettings store(filePath(appName), QSettings::IniFormat);
    store.beginGroup(section);
    if (!store.contains(key)) return defaultValue;
    const QVariant v = store.value(key);
    // An unquoted value with commas in a hand-edited file reads as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void IniSettings::SaveSetting(const QString& appName, const QString& section, const QString& key,
                              const QString& value) {
    QSettings store(filePath(appName), QSettings::IniFormat);
    store.beginGroup(section);
    store.setValue(key, value);
    store.endGroup();
    store.sync();
    if (store.status() != QSettings::NoError)
        throw Error(err::InvalidProperty,
                    QStringLiteral("The settings file '%1' could not be written.").arg(QDir::toNativeSeparators(store.fileName())));
}

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue) {
    return Services::settings().GetSetting(appName, section, key, defaultValue);
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) {
    Services::settings().SaveSetting(appName, section, key, value);
}

} // namespace platform
