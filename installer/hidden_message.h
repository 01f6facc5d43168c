#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace kalvoro::installer {

// The word whose keys, released one after the other in the directory list, call up the hidden message.
inline constexpr char TriggerWord[] = "Velryba";

// Added to every number of HiddenTextCodes before its square root is taken.
inline constexpr int kHiddenTextOffset = 977;

// The hidden message's CP1250 codes, squared and less the offset, from its last character to its first.
extern const std::array<quint16, 69> HiddenTextCodes;

// Computes the 69 CP1250 characters of the hidden message from HiddenTextCodes.
QByteArray hiddenText();

// Feeds one released key's virtual-key code into TypedKeys; returns true when TypedKeys
// then holds the hidden message, which is to be shown.
bool addTypedKey(QByteArray& TypedKeys, quint16 Key);

}  // namespace kalvoro::installer
