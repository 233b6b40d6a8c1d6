// SPDX-License-Identifier: MIT
#include "mdlQuarvel.h"

#include "TableView.h"

#include "controls/Convert.h"
#include "controls/DataGrid.h"
#include "controls/StdFont.h"
#include "controls/SystemColors.h"

#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QApplication>

// Supplies the program's title and error box and moves the grid's appearance between a DataGrid
// and the settings store. The private get and put helpers fix the application name and section, so
// loading and saving differ only in key and value. Values travel as text: loading parses them back
// through textToLong or the font's setters, so both directions must agree on key names and text
// form.
QString AppTitle() { return QStringLiteral("Selwend Software Quarvel"); }

QString AppName() { return platform::appExeName(); }

void ShowErrorMessage(int32_t lngNumber, const QString& strDescription)
{
    const QString text = QStringLiteral("Error #: ") + QString::number(lngNumber) + QStringLiteral("\r\n") +
        QStringLiteral("Description: ") + strDescription;
    QWidget* owner = QApplication::activeWindow();
    // With no active window the box is owned by the main window, if a current view exists;
    // otherwise the owner stays null.
    if (!owner)
        if (const TableView* view = TableView::current())
            owner = view->window();
    platform::Services::messageBox().show(owner, text, platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                          AppTitle());
}

namespace {
QString get(const char* key, const QString& def)
{
    return platform::Services::settings().GetSetting(AppName(), QLatin1String(kSettingSection), QLatin1String(key),
                                                     def);
}
void put(const char* key, const QString& value)
{
    platform::Services::settings().SaveSetting(AppName(), QLatin1String(kSettingSection), QLatin1String(key), value);
}
} // namespace

void LoadGridSettings(controls::DataGrid& grid)
{
    // The defaults are system colour numbers turned into decimal text, so they take the same
    // parsing path as a saved colour.
    grid.setForeColor(controls::textToLong(get("ForeColor", QString::number(controls::SysWindowText))));
    grid.setBackColor(controls::textToLong(get("BackColor", QString::number(controls::SysWindow))));
    grid.setRowDividerStyle(controls::textToLong(get("GridStyle", QStringLiteral("3"))));
    controls::StdFont& font = grid.Font();
    font.setName(get("FontName", QStringLiteral("Tahoma")));
    font.setSize(get("FontSize", QStringLiteral("8")));
    // The style is compared as text, so only the exact strings match; "01" would change neither
    // bold nor italic.
    const QString style = get("FontStyle", QStringLiteral("0"));
    if (style == QLatin1String("0")) {
        font.setBold(false);
        font.setItalic(false);
    } else if (style == QLatin1String("1")) {
        font.setBold(true);
        font.setItalic(false);
    } else if (style == QLatin1String("2")) {
        font.setBold(false);
        font.setItalic(true);
    }
}

void LoadGridSettings() { LoadGridSettings(MainGrid()); }

void SaveGridSettings(const controls::DataGrid& grid, int intFontStyle)
{
    put("ForeColor", QString::number(grid.ForeColor()));
    put("BackColor", QString::number(grid.BackColor()));
    put("GridStyle", QString::number(grid.RowDividerStyle()));
    put("FontName", grid.Font().Name());
    put("FontSize", grid.Font().SizeValue().toText(QLocale()));
    // The style number comes from the caller and is not derived from the grid's font; it must be
    // one of the numbers the loader tests for.
    put("FontStyle", QString::number(intFontStyle));
}

void SaveGridSettings(int intFontStyle) { SaveGridSettings(MainGrid(), intFontStyle); }
