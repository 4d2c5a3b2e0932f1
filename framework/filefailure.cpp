/*
 * Builds a file failure message from the path, what failed and the cause, giving the cause alone
 * when it already quotes the path.
 */
#include "framework/filefailure.h"

namespace quorel {

std::string FileFailureText(const std::string& path, const std::string& failed, const std::string& cause) {
  // Only the path in double quotes counts; a cause that mentions it unquoted still gets the path
  // put in front.
  if (cause.find("\"" + path + "\"") != std::string::npos) return cause;
  const std::string text = path + " " + failed + ".";
  return cause.empty() ? text : text + " " + cause;
}

}  // namespace quorel
