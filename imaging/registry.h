#pragma once
// Finding the graphic class for a file by its extension.
//
// Two lists are kept, as the program has always had them: the picture registry (every loadable picture
// kind, GIF included: the viewer and the open and save dialogs' filters use it) and the image library's
// own format list (TDibGraphic classes only: CreateGraphicForFile and the savers use it).
#include <memory>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"

namespace quorel {

// A class reference: its name and its virtual constructor.
struct TGraphicClassRef {
  std::string name;
  std::unique_ptr<TGraphic> (*create)();
  std::unique_ptr<TGraphic> Create() const { return create(); }
};
using TGraphicClass = const TGraphicClassRef*;

template <class T>
TGraphicClass ClassOf() {
  static const TGraphicClassRef ref{T().ClassName(), []() -> std::unique_ptr<TGraphic> { return std::make_unique<T>(); }};
  return &ref;
}

// Registers with the picture registry and adds UpperCase(Ext) to the library's format list.
void RegisterGraphicFormat(const std::string& ext, const std::string& description, TGraphicClass graphicClass);
// The class registered in the library's list for a file name, a bare extension ("BMP") or a mask
// ("*.bmp"); nullptr when none. The first registration of an extension wins.
TGraphicClass GraphicClassForFile(const std::string& fileName);
// A new image of the class for the file; raises EOstrivoError
// "Graphic files of %s format are not supported or not registered" (the extension with its dot).
std::unique_ptr<TDibGraphic> CreateGraphicForFile(const std::string& fileName);

// The picture registry (the framework picture's file formats).
struct TPictureFormat {
  std::string ext;  // upper case, no dot
  std::string description;
  TGraphicClass graphicClass;
};
void RegisterFileFormat(const std::string& ext, const std::string& description, TGraphicClass graphicClass);
void UnregisterGraphicClass(TGraphicClass graphicClass);
// The picture class for a file's extension (first registration wins); nullptr when none.
TGraphicClass PictureClassForFile(const std::string& fileName);
std::vector<TPictureFormat> PictureFormats();
// A dialog filter for every registered picture format: "All (*.bmp;*.gif)|*.bmp;*.gif|Bitmap file
// (*.bmp)|*.bmp|...".
std::string PictureFileFilter();
// Loads any registered picture (the framework picture's LoadFromFile).
std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& fileName);

// The file extension with its dot ("" when there is none), as the framework's ExtractFileExt.
std::string ExtractFileExt(const std::string& fileName);
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);

// Runs every format unit's start-up registration once (the order decides which class wins an
// extension). Safe to call more than once and from several threads.
void InitImagingLibrary();

}  // namespace quorel
