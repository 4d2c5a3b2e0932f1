#pragma once
// Image transforms: objects that turn one TDibGraphic into another. The caller creates one, sets its
// fields and OnProgress, calls ApplyOnDest(Source, Dest) or Apply(Graphic), and drops it. Progress is
// reported as a percent from 0 to 100, and only when the value changes.
#include <cstdint>
#include <functional>

#include "imaging/dibgraphic.h"

namespace quorel {

class TImageTransform;

using TTransformProgressEvent = std::function<void(TImageTransform* sender, uint8_t percent)>;

// Percent of Current between Min and Max (clamped to 0..100; 100 when Max equals Min). Calls Handler when
// the percent differs from LastPercent and returns it; returns 0 without a call when Handler is empty.
uint8_t UpdateProgress(TImageTransform* sender, int64_t current, int64_t min, uint8_t lastPercent, int64_t max,
                       const TTransformProgressEvent& handler);

class TImageTransform {
public:
  TImageTransform() = default;
  TImageTransform(const TImageTransform&) = delete;
  TImageTransform& operator=(const TImageTransform&) = delete;
  virtual ~TImageTransform() = default;

  virtual const char* ClassName() const { return "TImageTransform"; }

  TTransformProgressEvent OnProgress;
  uint8_t LastPercent = 255;  // the last percent reported; 255 = none yet

  // Transforms Graphic in place (through a temporary image unless a transform works in place).
  virtual void Apply(TDibGraphic& graphic);
  // Writes the transformed Source into Dest. An empty source gives an empty Dest; Source and Dest may be
  // the same image.
  void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest);

protected:
  // The transform proper: Source is not empty and is not Dest.
  virtual void Transform(const TDibGraphic& source, TDibGraphic& dest);

  // Starts reporting (LastPercent 255, then 0%), one report per row, and the final 100%.
  void BeginProgress();
  void RowProgress(int row, int lastRow);
  void EndProgress();
  // Dest := Source, then the final 100%.
  void CopyUnchanged(const TDibGraphic& source, TDibGraphic& dest);
};

// Anti-aliased rendering of a black-and-white image as 16 levels: each output pixel counts the pixels of
// colour 1 in the 2x2 box at its position. Level k is colour 0 blended k/15 of the way to colour 1: with
// the default black-and-white palette the 16 greys (ifGray16), with any other two colours a 16-colour
// picture of their blends.
class TAntiAliasTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TAntiAliasTransform"; }
  void Apply(TDibGraphic& graphic) override;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

// 3x3 convolution of every inner pixel into a true-colour image; the one-pixel border is copied.
class TConvolutionTransform : public TImageTransform {
public:
  TConvolutionTransform();
  const char* ClassName() const override { return "TConvolutionTransform"; }

  int8_t Kernel[3][3];  // row by row, top to bottom
  uint8_t Divisor = 1;

protected:
  // Sets Kernel and Divisor from the transform's own settings before each run.
  virtual void PrepareKernel() {}
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

class TSharpenTransform : public TConvolutionTransform {
public:
  TSharpenTransform();
  const char* ClassName() const override { return "TSharpenTransform"; }
  int Strength = 10;

protected:
  void PrepareKernel() override;
};

class TSmoothTransform : public TConvolutionTransform {
public:
  TSmoothTransform();
  const char* ClassName() const override { return "TSmoothTransform"; }
  int Strength = 20;

protected:
  void PrepareKernel() override;
};

class TEmbossTransform : public TConvolutionTransform {
public:
  TEmbossTransform();
  const char* ClassName() const override { return "TEmbossTransform"; }
};

class TFlipHorizontalTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TFlipHorizontalTransform"; }

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

class TFlipVerticalTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TFlipVerticalTransform"; }

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

// Clockwise rotation by Angle degrees: whole right angles are exact pixel moves; any other angle samples
// the nearest source pixel and fills the uncovered corners with white.
class TRotateTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TRotateTransform"; }
  double Angle = 90.0;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;

private:
  void RotateRightAngle(const TDibGraphic& source, TDibGraphic& dest, int angle);
  void RotateAnyAngle(const TDibGraphic& source, TDibGraphic& dest);
};

// Inverts the colours; works in place.
class TNegativeTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TNegativeTransform"; }
  void Apply(TDibGraphic& graphic) override;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

class TConvertToGrayTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TConvertToGrayTransform"; }
  double RedWeight = 0.299;
  double GreenWeight = 0.587;
  double BlueWeight = 0.114;
  TImageFormat TargetFormat = ifGray256;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

class TCropTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TCropTransform"; }
  int TopMargin = 0;
  int LeftMargin = 0;
  int BottomMargin = 0;
  int RightMargin = 0;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

// Dest.NewImage with Source's format, palette and resolution at the given size.
void MakeLike(const TDibGraphic& source, TDibGraphic& dest, int width, int height);

}  // namespace quorel
