/*
 * Keeps two process-wide extension registries behind one mutex: a picture list of extension,
 * description and class, and a graphic list of extension and class. RegisterFileFormat adds only
 * to the picture list, while RegisterGraphicFormat adds to both. Lookups turn a file name into an
 * upper-case key without its dot and return the first matching entry, so the earliest registration
 * wins an extension. UnregisterGraphicClass removes entries only from the picture list; the
 * graphic list keeps them.
 */
#include "imaging/registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace quorel {
namespace {

struct Registries {
  std::mutex mutex;
  std::vector<TPictureFormat> pictures;
  std::vector<std::pair<std::string, TGraphicClass>> graphics;
};

Registries& Regs() {
  // A function-local static is built on first use, so registrations from other units' start-up
  // code find it ready.
  static Registries r;
  return r;
}

TGraphicClass Find(const std::vector<std::pair<std::string, TGraphicClass>>& list, const std::string& ext) {
  for (const auto& [e, c] : list)
    if (e == ext) return c;
  // The search runs in registration order, so the first entry for an extension wins; no entry
  // gives nullptr.
  return nullptr;
}

// UpperCase(ExtractFileExt(name)) without the dot; a name with no extension is taken as a bare extension.
std::string ExtKey(const std::string& fileName) {
  std::string ext = UpperCase(ExtractFileExt(fileName));
  // "photo.bmp" gives ".BMP"; "bmp" has no extension and becomes ".BMP"; "*.bmp" gives ".BMP".
  // Each then loses its dot to make "BMP".
  if (ext.empty()) ext = "." + UpperCase(fileName);
  return ext.substr(1);
}

// The key an extension is registered under: upper case, without a leading dot.
std::string RegisteredKey(const std::string& ext) {
  std::string key = UpperCase(ext);
  // ".jpg" and "jpg" both give "JPG".
  if (!key.empty() && key[0] == '.') key.erase(0, 1);
  return key;
}

}  // namespace

std::string UpperCase(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values,
  // which it does not accept.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string LowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtractFileExt(const std::string& fileName) {
  // The last '.' or '/' is found so that a dot in a folder name does not count: "dir.v2/file"
  // gives "", and "a/b.tar.gz" gives ".gz".
  auto dot = fileName.find_last_of("./");
  if (dot == std::string::npos || fileName[dot] != '.') return "";
  return fileName.substr(dot);
}

void RegisterFileFormat(const std::string& ext, const std::string& description, TGraphicClass graphicClass) {
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  r.pictures.push_back({RegisteredKey(ext), description, graphicClass});
}

void RegisterGraphicFormat(const std::string& ext, const std::string& description, TGraphicClass graphicClass) {
  // RegisterFileFormat takes and releases the lock before it is taken again here; std::mutex is
  // not recursive, so calling it while holding the lock would deadlock.
  RegisterFileFormat(ext, description, graphicClass);
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  r.graphics.emplace_back(RegisteredKey(ext), graphicClass);
}

void UnregisterGraphicClass(TGraphicClass graphicClass) {
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  // The graphic list is left alone, so GraphicClassForFile still finds the class.
  std::erase_if(r.pictures, [&](const TPictureFormat& f) { return f.graphicClass == graphicClass; });
}

TGraphicClass GraphicClassForFile(const std::string& fileName) {
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  return Find(r.graphics, ExtKey(fileName));
}

std::unique_ptr<TDibGraphic> CreateGraphicForFile(const std::string& fileName) {
  // Only the graphic list is searched, so a class registered only through RegisterFileFormat is
  // not found here.
  TGraphicClass cls = GraphicClassForFile(fileName);
  std::unique_ptr<TGraphic> g = cls ? cls->Create() : nullptr;
  // The cast also fails on a null graphic, so an unknown extension and a class that is not a
  // TDibGraphic raise the same error.
  if (!dynamic_cast<TDibGraphic*>(g.get()))
    throw EOstrivoError(
        Format("Graphic files of %s format are not supported or not registered", ExtractFileExt(fileName).c_str()));
  return std::unique_ptr<TDibGraphic>(static_cast<TDibGraphic*>(g.release()));
}

TGraphicClass PictureClassForFile(const std::string& fileName) {
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  const std::string key = ExtKey(fileName);
  for (const TPictureFormat& f : r.pictures)
    if (f.ext == key) return f.graphicClass;
  return nullptr;
}

std::vector<TPictureFormat> PictureFormats() {
  Registries& r = Regs();
  std::lock_guard lock(r.mutex);
  // A copy is returned under the lock, so callers can iterate over it without holding the lock.
  return r.pictures;
}

std::string PictureFileFilter() {
  std::vector<TPictureFormat> formats = PictureFormats();
  std::string all, each;
  for (const TPictureFormat& f : formats) {
    std::string mask = "*." + LowerCase(f.ext);
    if (!all.empty()) all += ";";
    all += mask;
    // BMP "Bitmap file" and GIF "GIF image" give "All (*.bmp;*.gif)|*.bmp;*.gif|Bitmap file
    // (*.bmp)|*.bmp|GIF image (*.gif)|*.gif". An extension registered twice appears twice.
    each += "|" + f.description + " (" + mask + ")|" + mask;
  }
  return "All (" + all + ")|" + all + each;
}

std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& fileName) {
  TGraphicClass cls = PictureClassForFile(fileName);
  // The picture list is used, so formats outside the graphic list also load; the error names the
  // extension with its dot.
  if (!cls) throw EInvalidGraphic(Format("Unknown picture file extension (%s)", ExtractFileExt(fileName).c_str()));
  std::unique_ptr<TGraphic> g = cls->Create();
  g->LoadFromFile(fileName);
  return g;
}

}  // namespace quorel
