// TDcxGraphic::LoadFromStream on hostile input (see graphic_fuzzing.h for the input layout).
#include "fuzz/graphic_fuzzing.h"
#include "imaging/formats/pcxgraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<quorel::TDcxGraphic>(data, size);
}
