/*
 * Builds the failure text that read_arguments returns for a missing or unreadable argument.
 */
#include "records/arguments.h"

namespace app::records {

std::string argument_error(std::string_view command, std::string_view key, std::string_view kind) {
  return "invalid argument " + std::string(key) + " of command " + std::string(command) + ": expected " +
         std::string(kind);
}

}  // namespace app::records
