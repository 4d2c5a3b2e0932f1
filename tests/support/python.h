#pragma once
// Finding a Python interpreter for oracle scripts (numpy, Pillow).
#include <string>

namespace quorel {

// A python3 that can import every module of the comma-separated list (for example "numpy,PIL"), or an
// empty string when there is none; tests then skip.
std::string PythonWith(const std::string& modules);

}  // namespace quorel
