// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace infoscroll {

// The glyph the DOS (OEM) character set shows for one byte. Control bytes show
// as their classic pictures (0x01 is a smiling face, 0x0D a note), 0x00 as a blank.
QChar oemGlyph(unsigned char byte);

// Every byte of text through oemGlyph, one character per byte.
QString oemToUnicode(QByteArrayView bytes);

} // namespace infoscroll
