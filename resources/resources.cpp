// The resource library's own translation unit: the library's contents are the Qt resources that
// CMakeLists.txt compiles from the files of this folder.
namespace quorel {
extern const int kResourceLibrary;
const int kResourceLibrary = 1;
}  // namespace quorel
