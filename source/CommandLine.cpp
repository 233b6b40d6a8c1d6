// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include "jet/Jet.h"

#include <utility>

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "0.0.0"
#endif

namespace {

// The options QApplication and its platform plugins take (as "-name" or "--name"), so that they
// are handed on and their values are not taken for FILE. Qt itself reads only these three in
// the "-name=value" form.
struct QtOption {
    const char* name;
    bool value;
    bool equalsForm;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qmljsdebugger", true, true},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    // Read by the X11 platform plugin.
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

const QtOption* findQtOption(QStringView name)
{
    for (const QtOption& o : kQtOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

CommandLine refuse(QString error)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            if (line.file.isEmpty())
                line.file = a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (a == QLatin1String("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (a == QLatin1String("--codepage") || a.startsWith(QLatin1String("--codepage="))) {
            QString value;
            if (a.size() > 10) {
                value = a.mid(11);
            } else if (i + 1 == arguments.size()) {
                return refuse(QStringLiteral("option '%1' needs a value").arg(a));
            } else {
                value = arguments.at(++i);
            }
            bool number = false;
            line.codePage = value.toInt(&number);
            if (!number || !jet::knownCodePage(line.codePage))
                return refuse(
                    QStringLiteral("unknown code page '%1' (874, 932, 936, 949, 950 or 1250 to 1258)").arg(value));
            continue;
        }
        QStringView name = QStringView(a).mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const QtOption* qt = findQtOption(equals < 0 ? name : name.left(equals));
        if (!qt || (equals >= 0 && !qt->equalsForm))
            return refuse(QStringLiteral("unknown option '%1'").arg(a));
        line.qtOptions << a;
        if (qt->value && equals < 0) {
            if (i + 1 == arguments.size())
                return refuse(QStringLiteral("option '%1' needs a value").arg(a));
            line.qtOptions << arguments.at(++i);
        }
    }
    return line;
}

QString usageText()
{
    return QStringLiteral("Usage: quarvel [OPTION]... [FILE]\n"
                          "View the tables of a Microsoft Access database (.mdb, .accdb) without changing it.\n"
                          "\n"
                          "  FILE          the database to open once the window is shown\n"
                          "  --codepage N  read the text of an Access 97 (Jet 3) file in Windows code page N\n"
                          "                (874, 932, 936, 949, 950, 1250 to 1258); later files store\n"
                          "                Unicode and take no notice of it\n"
                          "  -h, --help    print this help and exit\n"
                          "  --version     print the version and exit\n"
                          "\n"
                          "The options of Qt (such as -platform NAME or -style NAME) are taken too.\n");
}

QString versionText() { return QStringLiteral("quarvel " QUARVEL_VERSION "\n"); }

QString usageHint() { return QStringLiteral("Try 'quarvel --help' for more information.\n"); }
