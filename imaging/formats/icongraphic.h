#pragma once
// Icons: an icon file is read as a true-colour image of the icon drawn on black; an image is saved as an
// icon of the system icon size, drawn unscaled at its top left corner and fully opaque.
#include "imaging/dibgraphic.h"

namespace quorel {

class TIconGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TIconGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TIconGraphic>(); }

  // Reads the icon of the file nearest to the system icon size (the deepest of equally near ones).
  // Raises EInvalidGraphic "Icon image is not valid" for anything else.
  void ReadImage(TStream& stream, int imageIndex) override;
  void SaveToStream(TStream& stream) override;
};

}  // namespace quorel
