// The Fx state calls on gFxContext. Placeholder bodies until the context lands.
#include "render/fx.h"

void FxInitContext(uint16_t*, uint16_t*, int, int) {}
void FxSetRenderTarget(uint16_t*, uint16_t*) {}
void FxSetColorKey(uint16_t, uint8_t) {}
void FxBindTexture(const uint16_t*, int, int) {}
void FxSetDepthTest(int) {}
void FxCullFace(int) {}
void FxViewport(int, int, int, int) {}
void FxLoadIdentity() {}
void FxPushMatrix() {}
void FxPopMatrix() {}
void FxMultMatrix(const float*) {}
void FxOrtho(int, int, int, int, float, float) {}
void FxFrustum(float, float, float, float, float, float) {}
void FxPerspective(float, float, float, float) {}
void FxLookAt(float, float, float, float, float, float, float, float, float) {}
int FxGenLists(int) { return 0; }
int FxNewList(int n) { return n; }
void FxEndList() {}
void FxCallLists(int, int) {}
void FxDrawArrays(int, int, const float*, int, int, int, int, int) {}
