// SPDX-License-Identifier: MIT
#include "CodePageOption.h"

#include "jet/Jet.h"

CodePageOption TakeCodePageOption(QStringList& arguments)
{
    CodePageOption o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            break;
        QString value;
        qsizetype taken = 1;
        if (a == QLatin1String("--codepage")) {
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("'--codepage' needs a code page number");
                return o;
            }
            value = arguments.at(i + 1);
            taken = 2;
        } else if (a.startsWith(QLatin1String("--codepage="))) {
            value = a.mid(11);
        } else {
            continue;
        }
        bool number = false;
        const int n = value.toInt(&number);
        if (!number || !jet::knownCodePage(n)) {
            o.error = QStringLiteral("unknown code page '%1' (874, 932, 936, 949, 950 or 1250 to 1258)").arg(value);
            return o;
        }
        o.codePage = n;
        arguments.remove(i, taken);
        --i;
    }
    return o;
}
