/*
 * Turns an error code into a short Czech phrase by comparing its portable condition with the known
 * cases in turn.
 */
#include "czech_reason.h"

namespace kalvoro::installer {

QString czechReason(const std::error_code& error) {
  // Maps a platform's own error number to the portable condition where one exists, so the
  // comparisons work for system and generic codes alike.
  const std::error_condition condition = error.default_error_condition();
  if (condition == std::errc::no_such_file_or_directory) return QStringLiteral("soubor nebo adresář neexistuje");
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted) {
    return QStringLiteral("přístup odepřen");
  }
  if (condition == std::errc::read_only_file_system) return QStringLiteral("disk je chráněn proti zápisu");
  if (condition == std::errc::no_space_on_device) return QStringLiteral("na disku není místo");
  if (condition == std::errc::is_a_directory) return QStringLiteral("je to adresář");
  if (condition == std::errc::not_a_directory) return QStringLiteral("není to adresář");
  if (condition == std::errc::text_file_busy || condition == std::errc::device_or_resource_busy) {
    return QStringLiteral("soubor je používán");
  }
  if (condition == std::errc::filename_too_long) return QStringLiteral("příliš dlouhá cesta");
  // Gives the original number, not the mapped one, so that it can be looked up.
  return QStringLiteral("chyba systému %1").arg(error.value());
}

}  // namespace kalvoro::installer
