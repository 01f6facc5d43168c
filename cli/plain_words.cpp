/*
 * Turns I/O error numbers into plain phrases and joins them to a message. ExplainedMessage asks
 * PlainMeaning for the number, and an empty answer tells it that there is nothing to add.
 */
#include "plain_words.h"

namespace kalvoro::cli {

// A number without a case gives an empty string, so adding a case also lengthens the line that
// ExplainedMessage builds for that number.
std::string PlainMeaning(int error_code) {
  switch (error_code) {
    case 3: return "a folder on the way does not exist or is not a folder";
    case 4: return "too many files are open";
    case 5: return "permission denied, or the file is read-only";
    case 6: return "the file was closed unexpectedly";
    case 8: return "out of memory";
    case 17: return "the file would have to move to another disk";
    case 19: return "the disk is read-only";
    case 21: return "the device is not ready";
    case 31: return "the system reported a general failure";
    case 32: return "another program is using the file or its folder";
    case 80: return "the file exists already";
    case 50: return "the file system does not support the request";
    case 87: return "the system refused a parameter";
    case 112: return "the disk is full";
    case 170: return "the file or device is busy";
    case 206: return "the file name is too long";
    case 223: return "the file is too large for the file system";
    case 1117: return "the device reported an input/output error";
    case 1142: return "the file has as many names (hard links) as its file system allows";
    case 1921: return "too many symbolic links";
    default: return "";
  }
}

// Number 2 has no case, so "File not found" comes back unchanged; with 32, ": another program is
// using the file or its folder" follows the message.
std::string ExplainedMessage(int error_code, const std::string& message) {
  const std::string meaning = PlainMeaning(error_code);
  return meaning.empty() ? message : message + ": " + meaning;
}

}  // namespace kalvoro::cli
