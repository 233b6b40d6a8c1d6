// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>

namespace platform::fonts {
namespace {

// Where Debian's fonts-wine puts its faces; fontconfig does not look there.
const char* const kWineFonts = "/usr/share/wine/fonts/";

bool installed(const QString& family) { return QFontDatabase::hasFamily(family); }

// A face fit for the printout: scalable (Wine's Courier is a bitmap face of one size) and
// fixed-pitch.
bool printable(const QString& family)
{
    return installed(family) && QFontDatabase::isSmoothlyScalable(family) && QFontDatabase::isFixedPitch(family);
}

} // namespace

void setUp()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    if (installed(QStringLiteral("Tahoma")))
        return;
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
        const QString path = QLatin1String(kWineFonts) + QLatin1String(file);
        if (QFileInfo::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}

QStringList standIns(const QString& designed)
{
    const auto is = [&](const char* name) { return designed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // Tahoma: Wine's own Tahoma has its metrics. Of the faces Debian ships, Liberation Sans
    // and DejaVu Sans Condensed come nearest (at 8.25 points the captions of the main window
    // and of Options are 2% and 3% wider than in Tahoma, a pixel taller); DejaVu Sans is the
    // last resort (14% wider).
    if (is("Tahoma"))
        return {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                QStringLiteral("DejaVu Sans")};
    if (is("Arial") || is("MS Sans Serif"))
        return {designed, QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                QStringLiteral("DejaVu Sans")};
    if (is("Courier") || is("Courier New"))
        return {QStringLiteral("Courier"), QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Mono")};
    return {};
}

QString face(const QString& designed)
{
    setUp();
    const QStringList faces = standIns(designed);
    if (faces.isEmpty())
        return designed;
    const bool fixed = designed.startsWith(QLatin1String("Courier"), Qt::CaseInsensitive);
    for (const QString& f : faces)
        if (fixed ? printable(f) : installed(f))
            return f;
    // Nothing of the list is installed: the designed name, for whatever Qt makes of it.
    return designed;
}

QFont controlFont()
{
    QFont f(face(QStringLiteral("Tahoma")));
    f.setPointSizeF(8.25);
    return f;
}

QFont captionFont()
{
    QFont f(face(QStringLiteral("Arial")));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QString printFace() { return face(QStringLiteral("Courier")); }

} // namespace platform::fonts

namespace platform::fonts {

int cells(char32_t c)
{
    if (c == 0 || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
        c == 0xFEFF || (c >= 0x1160 && c <= 0x11FF))
        return 0;
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing)
        return 0;
    // East Asian Wide and Fullwidth ranges (Unicode's EastAsianWidth.txt, W and F).
    static constexpr char32_t wide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
        {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
        {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
        {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
        {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
        {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF},
        {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
        {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
        {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
        {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
        {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
        {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD},
    };
    if (c < 0x1100)
        return 1;
    for (const auto& r : wide) {
        if (c < r[0])
            return 1;
        if (c <= r[1])
            return 2;
    }
    return 1;
}

int cells(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        n += cells(c);
    }
    return n;
}

} // namespace platform::fonts
