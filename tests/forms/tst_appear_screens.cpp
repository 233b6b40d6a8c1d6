// SPDX-License-Identifier: MIT
// Pictures of the Options dialog and the About box, over a main window with
// its grid, for looking at. Written to $QUARVEL_SCREENSHOT_DIR, or to
// screens/ in the build folder. Run it under a real X server (xvfb-run) to see
// the desktop style; the offscreen run checks that the pictures are drawn.
#include "frmMenu.h"
#include "frmAbout.h"
#include "frmAppear.h"

#include "platform/Help.h"
#include "platform/testing/Doubles.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QtTest>

class tst_appear_screens : public QObject {
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();

private:
    static QString Folder()
    {
        const QString dir =
            qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR", QStringLiteral(QUARVEL_BINARY_DIR "/screens"));
        QDir().mkpath(dir);
        return dir;
    }
};

void tst_appear_screens::pictures_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("options") << "options";
    QTest::newRow("options-font") << "options-font";
    QTest::newRow("about") << "about";
    QTest::newRow("help-10") << "help-10";
    QTest::newRow("help-40") << "help-40";
}

void tst_appear_screens::pictures()
{
    QFETCH(QString, which);
    platform::testing::ScopedDoubles fakes;
    frmMenu menu;
    menu.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    std::unique_ptr<QWidget> dlg;
    if (which.startsWith(QLatin1String("help-"))) {
        auto h = std::make_unique<platform::HelpWindow>();
        QVERIFY(h->openTopic(QStringLiteral(QUARVEL_BINARY_DIR "/bin/quarvel.hlp"), which.mid(5).toInt()));
        dlg = std::move(h);
    } else if (which.startsWith(QLatin1String("options"))) {
        auto d = std::make_unique<frmAppear>();
        if (which == QLatin1String("options-font")) {
            d->SetListIndex(d->cboItem, 1);
            d->SelectOption(2);
            d->SetListIndex(d->cboFontStyle, 1);
        }
        dlg = std::move(d);
    } else {
        dlg = std::make_unique<frmAbout>(&menu);
    }
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::qWait(50);

    const QImage image = dlg->grab().toImage();
    QCOMPARE(image.size(), dlg->size() * dlg->devicePixelRatio());
    // Something is drawn: not one colour all over.
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    QVERIFY(varied);
    const QString file = Folder() + QLatin1Char('/') + which + QStringLiteral(".png");
    QVERIFY(image.save(file));
    QVERIFY(menu.grab().save(Folder() + QStringLiteral("/main-") + which + QStringLiteral(".png")));
}

QTEST_MAIN(tst_appear_screens)
#include "tst_appear_screens.moc"
