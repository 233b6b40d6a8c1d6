// SPDX-License-Identifier: MIT
#include "frmAbout.h"

#include "platform/Accessible.h"
#include "platform/App.h"
#include "platform/Fonts.h"
#include "platform/Screen.h"
#include "platform/Services.h"
#include "platform/Tray.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVersionNumber>

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "0.0.0"
#endif

const QString frmAbout::kDefaultWebAddress = QStringLiteral("http://www.selwend.com/");

namespace {

int X(double twips) { return platform::twipsToPixelsX(twips); }
int Y(double twips) { return platform::twipsToPixelsY(twips); }

QFont Tahoma825()
{
    QFont f(platform::fonts::face(QStringLiteral("Tahoma")));
    // The size is fractional, so it needs setPointSizeF(); setPointSize() takes whole points only.
    f.setPointSizeF(8.25);
    return f;
}

// A label as the box uses them: transparent background, black Tahoma text.
QLabel* MakeLabel(const QString& name, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setFont(Tahoma825());
    l->setAutoFillBackground(false);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    // Keeps QLabel from detecting rich text, so characters that look like markup are shown as they
    // are.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

cRuleLine::cRuleLine(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    // Mouse events pass through the line to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    platform::setAccessibleRole(this, QAccessible::Separator);
}

void cRuleLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(m_color, 1));
    // Only the top row is drawn, so a height of 1 is enough; the last pixel is at width() - 1.
    p.drawLine(0, 0, width() - 1, 0);
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    // ShowAbout() creates the dialog on the stack, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Fixed dialog border: title and close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("About Quarvel"));
    new platform::StateKeeper(this, Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    setFont(Tahoma825());
    setModal(true);

    // The layout numbers are twips. At 15 twips per pixel the box is 321 by 222 pixels.
    const int width = X(4815);
    const int height = Y(3330);
    setFixedSize(width, height);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The owner's icon comes first, then the application's, then a standard one from the style, so
    // a missing window icon does not leave the picture empty.
    QIcon icon = owner ? owner->windowIcon() : QIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    Image1->setPixmap(icon.pixmap(32, 32));
    Image1->setGeometry(X(240), Y(240), 32, 32);
    Image1->setAccessibleName(QStringLiteral("Quarvel icon"));

    const int left = X(1080);
    // What remains to the right of the text's left edge, less a right margin: 321 - 72 - 16 = 233
    // pixels at 15 twips per pixel.
    const int textWidth = width - left - X(240);

    lbl_1 = MakeLabel(QStringLiteral("lbl_1"), QStringLiteral("Selwend Software Quarvel."), this);
    lbl_1->move(left, Y(240));
    lbl_1->adjustSize();

    lblVersion = MakeLabel(QStringLiteral("lblVersion"), QStringLiteral("Version:"), this);
    lblVersion->setGeometry(left, Y(540), textWidth, Y(255));

    lbl_2 = MakeLabel(QStringLiteral("lbl_2"),
                      QStringLiteral("Copyright \u00A9 2000 Selwend Software. All rights reserved."), this);
    lbl_2->setWordWrap(true);
    // Word wrap is switched on first, so the height is measured for the wrapped text. The link is
    // placed below this label's bottom edge and moves down if the text needs more lines.
    lbl_2->setGeometry(left, Y(900), textWidth, lbl_2->heightForWidth(textWidth));

    // A link for assistive tools, whose press action opens the site as a click does; the role
    // is set before the text, which makes the label's interface.
    Label1 = MakeLabel(QStringLiteral("Label1"), QString(), this);
    platform::setAccessibleRole(Label1, QAccessible::Link, [this] { Label1_Click(); });
    Label1->setText(QStringLiteral("Selwend Software"));
    Label1->setWordWrap(true);
    {
        QFont f = Label1->font();
        f.setUnderline(true);
        Label1->setFont(f);
        QPalette p = Label1->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255)); // 00FF0000: pure blue
        Label1->setPalette(p);
    }
    Label1->setCursor(Qt::PointingHandCursor);
    // The tool tip keeps the address as it was when the box was built, while a click reads the
    // setting again.
    Label1->setToolTip(WebAddress());
    Label1->setAccessibleDescription(QStringLiteral("Opens the maker's web site"));
    // Comes after the text and the underlined font are set, because the size is measured from
    // both.
    Label1->adjustSize();
    Label1->move(left, lbl_2->geometry().bottom() + Y(120));
    // QLabel has no clicked signal for plain text, so the dialog watches the label's mouse events.
    Label1->installEventFilter(this);

    // The rule: the dark red line and the shadow line on the same height, the
    // shadow one running on to the right edge.
    const int ruleY = Y(2040);
    Line1 = new cRuleLine(palette().color(QPalette::Dark), this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(X(120), ruleY, width - X(240), 1);
    // Created after Line1, so it lies on top where they overlap. At 15 twips per pixel both start
    // at x 8; this one is 180 pixels wide and Line1 305, so the rest of Line1 shows to the right.
    Line2 = new cRuleLine(QColor(0x40, 0, 0), this); // 00000040: dark red
    Line2->setObjectName(QStringLiteral("Line2"));
    Line2->setGeometry(X(120), ruleY, left - X(120) + textWidth / 2, 1);

    lbl_3 = MakeLabel(QStringLiteral("lbl_3"), QString(), this);
    lbl_3->setWordWrap(true);
    lbl_3->setGeometry(X(240), ruleY + Y(120), width - X(480), 0);

    cmdOK = new QPushButton(QStringLiteral("\u041E\u041A"), this); // Cyrillic O, KA
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setFont(Tahoma825());
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    // The caption is in Cyrillic letters, so a search for the Latin text matches this name and not
    // the caption.
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    // Placed from the bottom right corner with a margin of 240 twips: at 15 twips per pixel the
    // button is 81 by 25 pixels at x 224, y 181.
    cmdOK->setGeometry(width - X(1215) - X(240), height - Y(375) - Y(240), X(1215), Y(375));
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // Centred on the screen.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width / 2, height / 2));
    }

    // Runs last because it writes to lblVersion, which must exist by then.
    Form_Load();
}

QString frmAbout::VersionText()
{
    // Parts that are not given count as 0, so "2.5" is shown as "Version 2.5.0", and a suffix
    // after the numbers is dropped.
    const QVersionNumber v = QVersionNumber::fromString(QStringLiteral(QUARVEL_VERSION));
    return QStringLiteral("Version %1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QString frmAbout::WebAddress()
{
    const QString strUrl = platform::Services::settings().GetSetting(platform::appExeName(), QStringLiteral("About"),
                                                                     QStringLiteral("WebAddress"), kDefaultWebAddress);
    // Only a web address is handed to the browser: a setting that names a
    // local file or another kind of link falls back to the maker's site.
    const QUrl url(strUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A host name written without a scheme is parsed as a path, so its host is empty and the
    // default is used. A link to a local file fails the scheme test.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return kDefaultWebAddress;
    return url.toString();
}

void frmAbout::Form_Load() { lblVersion->setText(VersionText()); }

void frmAbout::Label1_Click() { platform::Services::webLinks().openUrl(WebAddress()); }

void frmAbout::cmdOK_Click() { done(QDialog::Accepted); }

void frmAbout::reject()
{
    // Esc presses the button, as Enter does.
    cmdOK_Click();
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget where the button was pressed, even when the pointer
        // has left it. Testing the position lets the user cancel by dragging off the link.
        if (me->button() == Qt::LeftButton && Label1->rect().contains(me->position().toPoint())) {
            Label1_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::ShowAbout(QWidget* owner)
{
    frmAbout dlg(owner);
    // Blocks until done() is called; the dialog and its child widgets are then destroyed on
    // return, so nothing carries over to the next opening.
    dlg.exec();
}
