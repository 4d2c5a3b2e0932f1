// Loading GIF files into the object model.
#include "imaging/formats/gifimage.h"

namespace quorel {
namespace {
[[noreturn]] void NotYet() { throw GIFException("Reading GIF files is not available"); }
}  // namespace

void TGIFImage::LoadFromStream(TStream&) { NotYet(); }
void TGIFHeader::LoadFromStream(TStream&) { NotYet(); }
void TGIFTrailer::LoadFromStream(TStream&) { NotYet(); }
void TGIFSubImage::LoadFromStream(TStream&) { NotYet(); }
void TGIFSubImage::Decompress(TStream&) { NotYet(); }
void TGIFImageList::LoadFromStream(TStream&) { NotYet(); }
void TGIFExtensionList::LoadFromStream(TStream&) { NotYet(); }
void TGIFGraphicControlExtension::LoadFromStream(TStream&) { NotYet(); }
void TGIFCommentExtension::LoadFromStream(TStream&) { NotYet(); }
void TGIFTextExtension::LoadFromStream(TStream&) { NotYet(); }
void TGIFApplicationExtension::LoadFromStream(TStream&) { NotYet(); }
void TGIFApplicationExtension::LoadData(TStream&) { NotYet(); }
void TGIFUnknownAppExtension::LoadData(TStream&) { NotYet(); }
void TGIFAppExtNSLoop::LoadData(TStream&) { NotYet(); }

}  // namespace quorel
