// SPDX-License-Identifier: MIT
#include "mdlApi.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QSet>
#include <QStringList>

namespace mdlApi {

namespace {

// QFontDatabase names a family that more than one foundry provides as
// "Family [Foundry]"; the face name is the part before the bracket.
QString FamilyWithoutFoundry(const QString& strFamily)
{
    const qsizetype pos = strFamily.indexOf(QLatin1String(" ["));
    if (pos > 0 && strFamily.endsWith(QLatin1Char(']')))
        return strFamily.left(pos);
    return strFamily;
}

int CompareNames(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

int SortedInsertPosition(const QComboBox& cboList, const QString& strName)
{
    // Binary search for the first entry that sorts after the name.
    int lo = 0;
    int hi = cboList.count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareNames(cboList.itemText(mid), strName) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t EnumFontCallback(const EnumLogFont& lpelf, const void* /*lpntm*/, int32_t /*FontType*/, QComboBox* lParam)
{
    QString strFace = lpelf.lfFaceName;
    const qsizetype nul = strFace.indexOf(QChar(u'\0'));
    if (nul >= 0)
        strFace.truncate(nul);
    if (lParam)
        lParam->insertItem(SortedInsertPosition(*lParam, strFace), strFace);
    return 1;
}

void FillFontList(QComboBox& cboList)
{
    cboList.clear();

    // One call per family: the foundry variants of a family and the
    // application's private families are left out.
    QSet<QString> seen;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QString face = FamilyWithoutFoundry(family);
        if (face.isEmpty() || seen.contains(face))
            continue;
        seen.insert(face);
        EnumLogFont elf{face};
        if (EnumFontCallback(elf, nullptr, 0, &cboList) == 0)
            break;
    }
    // A filled list has no entry selected until one is chosen.
    cboList.setCurrentIndex(-1);
}

} // namespace mdlApi
