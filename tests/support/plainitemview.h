#pragma once
// A list view in the report style over a shown folder and nothing else: no selection, no focus, no
// thumbnails kept. For the tests of the list's plain logic that only need the folder to be there.
// Header only: used by the shell tests of the plain and the Qt trees.
#include <memory>
#include <string>

#include "shell/core/itemdatalist.h"

namespace quorel {

class TPlainView final : public TGXItemDataView {
public:
  TGXViewStyle ViewStyleEx() const override { return gvsReport; }
  bool FastScrolling() const override { return false; }
  bool ShowImages() const override { return true; }
  bool SortByExtension() const override { return false; }
  TGXSizeStyle SizeStyle() const override { return ssFull; }
  const TShellFolder* Folder() const override { return folder.get(); }
  bool IsFileSystemFolder() const override { return folder && folder->IsFileSystem(); }
  std::string ColumnCaption(int column) const override { return column >= 0 && column < 5 ? kStandardColumns[column] : ""; }
  bool RowSelected(int) const override { return false; }
  void SetRowSelected(int, bool) override {}
  int FocusedRow() const override { return -1; }
  void SetFocusedRow(int) override {}
  void RedrawRow(int) override {}
  int ThumbWidth() const override { return 60; }
  int ThumbHeight() const override { return 80; }
  TThumbColors ThumbColors() const override { return {}; }
  int AddThumbnail(const TDibGraphic&) override { return 0; }
  void ReplaceThumbnail(int, const TDibGraphic&) override {}
  std::unique_ptr<TDibGraphic> LargeIcon(const TGXItemData&) override { return nullptr; }

  std::unique_ptr<TShellFolder> folder;
};

}  // namespace quorel
