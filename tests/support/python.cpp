#include "support/python.h"

#include <map>

#include "support/testdirs.h"

namespace quorel {

std::string PythonWith(const std::string& modules) {
  static std::map<std::string, std::string> found;
  auto it = found.find(modules);
  if (it != found.end()) return it->second;
  std::string result;
  // The distribution's interpreter first: that is where the Debian packages of the modules live.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    if (RunProgram({candidate, "-c", "import " + modules}) == 0) {
      result = candidate;
      break;
    }
  }
  found[modules] = result;
  return result;
}

}  // namespace quorel
