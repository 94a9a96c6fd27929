// The language's 2D graphics commands: thin wrappers that convert the language's numbers
// (int: truncation with saturation; uint: negatives give 0; float: rounding to single
// precision) and forward to the 2D device gOpenGLRainbows or the screen surface. Out-numbers
// are written through references. Slot, font and target numbers outside their ranges are
// ignored by the device (nothing drawn, 0 answered).
#pragma once

class BasicString;

void ClearBackBuffer();
void SetBlendFactor(double a);
void SelectFont(double n);
void SetTransparentColour(double colour);
void SetIgnoredOption(double flag);

void DrawSpriteAt(double n, double x, double y);
void DrawSpriteFrameAt(double n, double frame, double x, double y);
void DrawSpriteStretched(double n, double x, double y, double w, double h);
void DrawSpriteZoomed(double n, double x, double y, double sx, double sy);
void DrawSpriteRotated(double n, double x, double y, double angle);
void DrawSpriteRotoZoom(double n, double x, double y, double angle, double zoom);
void DrawSpriteFrameStretched(double n, double frame, double x, double y, double w, double h);
void DrawSpriteFrameRotoZoom(double n, double frame, double x, double y, double angle, double zoom);

double SpritesOverlapAt(double n1, double x1, double y1, double n2, double x2, double y2);
double SpriteFramesOverlapAt(double n1, double frame1, double x1, double y1, double n2, double frame2, double x2,
                             double y2);
double RectanglesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2);

void GrabSprite(double n, double x, double y, double w, double h);
void GrabBackground();
void GetSpriteSize(double n, double& width, double& height);
double GetSpriteInfoWord(double n);

void DrawLine2D(double x1, double y1, double x2, double y2, double colour);
void SetPixel(double x, double y, double colour);
void FillBox(double x, double y, double w, double h, double colour);
double GetPixel(double x, double y);

void DrawTextAt(const BasicString& text, double x, double y);
void DrawNumberAt(double value, double x, double y);
void QueryFontCellSize(double& width, double& height);
void QueryScreenSize(double& width, double& height);

void SetViewport(double x, double y, double w, double h);
void CreateScreenTarget(double n, double slot, double w, double h);
void UseScreenTarget(double n);

void StartPolygon(double texture);
void AddPolygonPoint(double x, double y, double u, double v, double colour);
void EndPolygon();

void LimitFrameRate(double fps);
double IsFullScreenMode();
void SaveScreenToFile(const BasicString& name);
void SaveSpriteToFile(double n, const BasicString& name);

// The blend setting of SetBlendFactor, shared with the cross-fading background load.
void ApplyBlendFactor(float f);
