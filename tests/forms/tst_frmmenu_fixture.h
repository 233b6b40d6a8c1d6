// SPDX-License-Identifier: MIT
#pragma once
// Builds the main window with every platform service replaced by its test double.
//
//   MenuFixture f;                                   // doubles in, window made and loaded
//   MenuFixture f([](auto& fakes) { fakes.settings.put(...); });   // prepare before the load
//   f.menu->tlbrAction->Button("ID_Open") ...
//
// The window is made after the doubles are installed (places in twips are converted with the
// fake screen's 15 twips per pixel) and destroyed before they are removed.
#include "cTable.h"
#include "frmMenu.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h"

#include "platform/App.h"
#include "platform/Fonts.h"
#include "platform/testing/Doubles.h"

#include <QStringList>

#include <functional>
#include <memory>

struct MenuFixture {
    platform::testing::ScopedDoubles fakes;
    std::unique_ptr<frmMenu> menu;

    explicit MenuFixture(const std::function<void(platform::testing::ScopedDoubles&)>& before = {}, bool load = true)
    {
        if (before)
            before(fakes);
        // As the program's start-up does.
        controls::DataControl::setDefaultOpener(&OpenDataControlRows);
        menu = std::make_unique<frmMenu>();
        if (load)
            menu->Load();
    }
    ~MenuFixture() { menu.reset(); }

    // Stores a value of the saved grid appearance under the running program's name.
    void putSetting(const QString& key, const QString& value)
    {
        fakes.settings.put(platform::appExeName(), QStringLiteral("Setting"), key, value);
    }
    std::optional<QString> storedSetting(const QString& key) const
    {
        return fakes.settings.stored(platform::appExeName(), QStringLiteral("Setting"), key);
    }

    // The texts of the message boxes shown so far.
    QStringList messages() const
    {
        QStringList r;
        for (const auto& c : fakes.messageBox.calls)
            r << c.text;
        return r;
    }
};
