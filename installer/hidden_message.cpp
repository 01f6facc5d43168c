#include "hidden_message.h"

#include <cmath>

namespace kalvoro::installer {

// Written by tools/encode_hidden_message.py with kHiddenTextOffset, so that the message never appears as text.
const std::array<quint16, 69> HiddenTextCodes = {
    112,   11344, 12019, 11344, 12947, 10687, 8432,  4648,  47,    9224,  10259, 10048, 19187, 47,
    1139,  8627,  13664, 9839,  8824,  47,    13907, 9224,  8627,  47,    55192, 10259, 54719, 9023,
    49648, 12947, 9224,  60527, 11567, 47,    13664, 12248, 9224,  12019, 10472, 63032, 12947, 47,
    10048, 12479, 47,    9224,  12248, 47,    23672, 3248,  47,    112,   12712, 8627,  13664, 12019,
    10687, 9224,  12947, 47,    10048, 12248, 10259, 47,    10687, 9224,  22739, 8432,  5107,
};

QByteArray hiddenText() {
  QByteArray text;
  text.reserve(qsizetype(HiddenTextCodes.size()));
  for (auto number = HiddenTextCodes.rbegin(); number != HiddenTextCodes.rend(); ++number) {
    const long code = std::lround(std::sqrt(double(*number + kHiddenTextOffset)));
    text.append(char(code & 0xff));
  }
  return text;
}

bool addTypedKey(QByteArray& TypedKeys, quint16 Key) {
  // QByteArray::toUpper changes only a to z, so letters with diacritics keep their codes.
  TypedKeys = (TypedKeys + char(Key & 0xff)).toUpper();
  const QByteArray trigger = QByteArray(TriggerWord).toUpper();
  if (!trigger.contains(TypedKeys)) {
    TypedKeys.clear();
  }
  if (TypedKeys != trigger) {
    return false;
  }
  TypedKeys = hiddenText();
  return true;
}

}  // namespace kalvoro::installer
