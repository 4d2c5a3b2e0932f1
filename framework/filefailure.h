#pragma once
// The message of a file that could not be used, naming the file once.
#include <string>

namespace quorel {

// Path, then what failed ("cannot be shown"), then the cause: '/w/pic1.png cannot be shown. Read
// Error'. A cause that already names the file ('Cannot open file "/w/pic1.png". ...') stands alone.
std::string FileFailureText(const std::string& path, const std::string& failed, const std::string& cause);

}  // namespace quorel
