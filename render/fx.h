// The GL-style state and drawing calls of the render front end. Every call works on the one
// global render context gFxContext (fx_context.h); floats are converted to 16.16 fixed point
// once, here at the entry points, and nothing below them uses floating point.
#pragma once

#include <cstdint>

// Cull modes of FxCullFace. Orientation is on the screen with y downward.
constexpr int kFxCullClockwise = 0x404;         // drops clockwise and degenerate triangles
constexpr int kFxCullCounterClockwise = 0x405;  // drops counter-clockwise triangles

// Primitive kinds of FxDrawArrays.
constexpr int kFxTriangles = 4;
constexpr int kFxTriangleStrip = 5;
constexpr int kFxTriangleFan = 6;

// Set-up and target. The target is pitch pixels wide and height rows high; the viewport's clip
// rectangle is kept inside it. Drawing does nothing until FxInitContext has run.
void FxInitContext(uint16_t* colourBuffer, uint16_t* depthBuffer, int pitch, int height);
void FxSetRenderTarget(uint16_t* colourBuffer, uint16_t* depthBuffer);
void FxSetColorKey(uint16_t key, uint8_t enable);
void FxBindTexture(const uint16_t* pixels, int width, int height);  // NULL: no texture
void FxSetDepthTest(int on);
void FxCullFace(int mode);
void FxViewport(int x, int y, int w, int h);

// Matrices: a 16-deep model-view stack and a separate projection.
void FxLoadIdentity();
void FxPushMatrix();
void FxPopMatrix();
void FxMultMatrix(const float m[16]);  // column-major
void FxOrtho(int left, int right, int bottom, int top, float zNear, float zFar);
void FxFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
void FxPerspective(float fovy, float aspect, float zNear, float zFar);
void FxLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
              float upX, float upY, float upZ);

// Display lists and immediate drawing. List numbers that do not name an existing list are
// ignored; while a list is recorded FxDrawArrays draws nothing and replaces its contents.
int FxGenLists(int n);
int FxNewList(int n);
void FxEndList();
void FxCallLists(int first, int count);
void FxDrawArrays(int kind, int n, const float* data, int hasZ, int hasNormal, int hasUv,
                  int hasColour, int colourInSource);
// FxGenLists hands out n consecutive numbers, freed ones first (-1 when the table cannot grow).
// FxDeleteLists releases the storage of lists first .. first + count - 1 and frees their numbers
// for FxGenLists; until then they draw nothing. Numbers that are not lists are ignored.
void FxDeleteLists(int first, int count);
