// Start-up of the image library: each format unit registers its extensions here, in the order that
// decides which class wins an extension registered twice.
#include <mutex>

#include "imaging/formats/gifimage.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/formats/pcxgraphic.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/formats/tgagraphic.h"
#include "imaging/formats/tiffgraphic.h"
#include "imaging/registry.h"

namespace quorel {

void InitImagingLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Format units register here, one call each.
    RegisterTiffFormat();
    RegisterJpegFormat();
    RegisterPcxFormat();  // PCX, PCC
    RegisterPngFormat();
    RegisterTgaFormat();  // TGA, AFI, VST
    RegisterDcxFormat();
    InitGIFImageUnit();  // "GIF" with the picture registry only
  });
}

}  // namespace quorel
