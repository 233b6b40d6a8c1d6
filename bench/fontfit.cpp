// SPDX-License-Identifier: MIT
// fontfit: how the faces that can stand in for the designed ones measure up.
//
//   fontfit        (QT_QPA_PLATFORM=offscreen; build/bin/fontfit)
//
// Control faces (for Tahoma 8.25): every caption of the main window, Options and About is set in
// the candidate face, at the caption's own size and weight, and measured against the room its
// control has in the designed layout (in twips, at 96 DPI): how many captions overflow, and the
// width of all captions against Tahoma's. Fixed faces (for Courier and the OEM font): whether Qt
// takes them for fixed-pitch in regular and bold, and the pixels missing from a row of 78
// underscores, rules and blocks at 12 pixels with full hinting (0: the row is one line).
#include "frmAbout.h"
#include "frmAppear.h"
#include "frmMenu.h"

#include "platform/Fonts.h"
#include "platform/testing/Doubles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdio>
#include <vector>

namespace {

struct Caption {
    QString text;
    QFont font; // as designed: size and weight
    int room;   // pixels the control leaves for its text
    QString name;
};

QString plain(QString text) { return text.remove(QLatin1Char('&')); }

void collect(QWidget* form, std::vector<Caption>& out)
{
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || w->width() <= 0)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label sized to its own text has no designed room to measure against.
            if (!l->text().isEmpty() && l->pixmap().isNull() && !l->wordWrap() &&
                !l->text().contains(QLatin1Char('<')) && l->size() != l->sizeHint())
                out.push_back({plain(l->text()), l->font(), l->contentsRect().width() - 2 * qMax(0, l->indent()),
                               l->objectName()});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty())
                continue;
            int room = b->width() - 8;
            if (qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b))
                room = b->width() - b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) -
                    b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            else if (!b->icon().isNull())
                room = b->width() - 6; // a toolbar button: its caption under the picture
            out.push_back({plain(b->text()), b->font(), room, b->objectName()});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().isEmpty())
                out.push_back({plain(g->title()), g->font(), g->width() - 16, g->objectName()});
        }
    }
}

int missingPixels(const QFont& font, const QString& row)
{
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(row);
    QImage img(width + 20, fm.height() + 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(10, fm.ascent() + 2, row);
    p.end();
    int best = 0;
    for (int y = 0; y < img.height(); ++y) {
        int dark = 0;
        for (int x = 10; x < 10 + width; ++x)
            dark += qGray(img.pixel(x, y)) < 160 ? 1 : 0;
        best = qMax(best, dark);
    }
    return width - best;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::testing::ScopedDoubles fakes; // 15 twips per pixel: the designed layout at 96 DPI
    platform::fonts::setUp();
    std::vector<Caption> captions;
    frmMenu menu;
    menu.Load();
    collect(&menu, captions);
    {
        frmAppear options(&menu);
        collect(&options, captions);
        frmAbout about(&menu);
        collect(&about, captions);
    }

    std::printf("Designed captions of the main window, Options and About (%zu), set in each face that can stand\n"
                "in for Tahoma (and Arial for the bold frame captions):\n\n",
                captions.size());
    std::printf("  %-24s %-9s %-10s %s\n", "face", "overflow", "width", "line height (px)");
    double tahomaWidth = 0;
    const QStringList faces = {"Tahoma",      "Liberation Sans", "DejaVu Sans Condensed",
                               "Nimbus Sans", "DejaVu Sans",     "Noto Sans"};
    for (const QString& face : faces) {
        if (!QFontDatabase::hasFamily(face)) {
            std::printf("  %-24s (not installed)\n", qPrintable(face));
            continue;
        }
        double total = 0;
        int over = 0;
        QStringList names;
        for (const Caption& c : captions) {
            QFont f = c.font;
            f.setFamily(face);
            const int w = QFontMetrics(f).horizontalAdvance(c.text);
            total += w;
            if (w > c.room) {
                ++over;
                names << c.name;
            }
        }
        if (face == QLatin1String("Tahoma"))
            tahomaWidth = total;
        QFont f(face);
        f.setPointSizeF(8.25);
        const QString ratio =
            tahomaWidth > 0 ? QStringLiteral("%1x").arg(total / tahomaWidth, 0, 'f', 3) : QStringLiteral("-");
        std::printf("  %-24s %-9d %-10s %d   %s\n", qPrintable(face), over, qPrintable(ratio), QFontMetrics(f).height(),
                    qPrintable(names.join(QLatin1Char(' '))));
    }
    std::printf("\n  chosen here: controls %s, captions %s\n\n", qPrintable(platform::fonts::face("Tahoma")),
                qPrintable(platform::fonts::face("Arial")));

    std::printf("Fixed faces (Courier, the OEM font): Qt's fixed pitch (regular/bold), bold as wide as regular, and\n"
                "pixels missing from 78 underscores / rules / blocks at 12 px, full hinting (default hinting):\n\n");
    const QString under(78, QLatin1Char('_')), rule(78, QChar(0x2500)), block(78, QChar(0x2588));
    for (const QString& face :
         {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
          QStringLiteral("Noto Mono"), QStringLiteral("Noto Sans Mono")}) {
        if (!QFontDatabase::hasFamily(face)) {
            std::printf("  %-18s (not installed)\n", qPrintable(face));
            continue;
        }
        QFont r(face), b(face);
        r.setPixelSize(12);
        b.setPixelSize(12);
        b.setBold(true);
        QFont full = r;
        full.setHintingPreference(QFont::PreferFullHinting);
        std::printf("  %-18s fixed %d/%d  same width %d  missing _ %d (%d)  rule %d (%d)  block %d (%d)\n",
                    qPrintable(face), QFontInfo(r).fixedPitch(), QFontInfo(b).fixedPitch(),
                    QFontMetrics(r).horizontalAdvance(under) == QFontMetrics(b).horizontalAdvance(under),
                    missingPixels(full, under), missingPixels(r, under), missingPixels(full, rule),
                    missingPixels(r, rule), missingPixels(full, block), missingPixels(r, block));
    }
    std::printf("\n  chosen here: print %s\n\nReproduce: QT_QPA_PLATFORM=offscreen build/bin/fontfit\n",
                qPrintable(platform::fonts::printFace()));
    return 0;
}
