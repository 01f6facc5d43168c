/*
 * Converts between stored file names, which are bytes of uncertain encoding, and the text shown
 * for them. fileNameText chooses the decoding for one name; pathText and sortStoredNames build on
 * it, so paths, rows and sort order agree on how a name reads.
 */
#include "kalvoro/toolkit/file_name_text.h"

#include <QCollator>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

#include "kalvoro/toolkit/code_pages.h"

namespace kalvoro::toolkit {
namespace {

// How well `text` reads as a Czech or Slovak name: their accented letters count most,
// other letters less, symbols and box drawing not at all.
int readability(const QString& text) {
  static const QString kCzechAndSlovak = QStringLiteral(u"áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ");
  int score = 0;
  for (const QChar c : text) {
    if (kCzechAndSlovak.contains(c)) {
      // ASCII letters score nothing, since they read the same in both code pages.
      score += 2;
    } else if (c.unicode() >= 0x80 && c.isLetter()) {
      score += 1;
    }
  }
  return score;
}

}  // namespace

QString fileNameText(QByteArrayView name) {
  // Stateless makes a sequence cut off at the end of the name count as an error too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(name);
  if (!utf8.hasError()) {
    return text;
  }
  QString cp1250 = decodeCp1250(name);
  QString latin2 = decodeLatin2(name);
  // A lone byte 0x9F is "č" in Latin II, scoring 2, and "ź" in CP1250, scoring 1, so Latin II is
  // taken. A tie goes to CP1250.
  return readability(latin2) > readability(cp1250) ? latin2 : cp1250;
}

QString pathText(QByteArrayView path) {
  QStringList parts;
  // Decoding by parts lets one path mix encodings. A leading "/" gives an empty first part, which
  // join turns back into the slash.
  for (const QByteArrayView part : QByteArray(path.data(), path.size()).split('/')) {
    parts.append(fileNameText(part));
  }
  return parts.join(u'/');
}

QByteArray storedPath(const QString& path) { return path.toUtf8(); }

void sortStoredNames(QList<QByteArray>& names) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  QList<std::pair<QString, QByteArray>> shown;
  for (const QByteArray& name : names) {
    shown.append({fileNameText(name), name});
  }
  // Names that compare equal, such as "A" and "a", keep the order they came in.
  std::stable_sort(shown.begin(), shown.end(),
                   [&collator](const auto& left, const auto& right) { return collator(left.first, right.first); });
  names.clear();
  for (const auto& [text, name] : shown) {
    names.append(name);
  }
}

}  // namespace kalvoro::toolkit
