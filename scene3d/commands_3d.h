// The language's 3D commands: plain functions on the program's numbers, texts and number
// arrays that convert their arguments (int by truncation with saturation, unsigned with
// negatives as 0, float by rounding) and act on gRainbows3D and the 2D device. Commands do
// nothing before the engine has made the 3D context.
#pragma once

#include "runtime/array/number_array.h"
#include "runtime/string/basic_string.h"

// Frame set-up and camera.
void Begin3D(double zNear, double zFar, double fov);
void End3D();
void PlaceCamera3D(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ);
void SetCameraUp3D(double x, double y, double z);
void SetCulling3D(double mode);

// Transform stack.
void SetTranslation3D(double x, double y, double z);
void SetScale3D(double x, double y, double z);
void AddRotation3D(double angle, double x, double y, double z);
void AddMatrix3D(const NumberArray& matrix);
void PushTransform();
void PopTransform();

// Textures and drawing.
void SetTextures3D(double a, double b);
void DrawObject3D(double slot, double frame);
void DrawObjectEx3D(double slot, double frame, double p, double q, double r);

// Files.
void LoadObject3D(const BasicString& name, double slot);
void SaveObject3D(const BasicString& name, double slot);

// Mesh building.
void BeginMesh3D(double slot);
void AddMeshVertex3D(double x, double y, double z, double u, double v, double colour);
void StartMeshStrip3D();
void EndMesh3D();
void SetNormalsMode3D(double mode);
void ClearDepthBuffer3D();

// Collision, picking and projection.
double CollideSphere3D(double slot, double frame, double radius, double x, double y, double z);
double CollideBox3D(double slot, double frame, double x, double y, double z, double width, double height);
double PickRay3D(double slot, double frame, double sx, double sy, double sz, double dx, double dy, double dz);
// Fills the array (made 3 x 9) with face F of the object: per corner position, u, v, colour
// word and normal. 1.0 when a face was read, else 0.0.
double GetFaceData3D(double slot, double frame, double face, NumberArray& out);
double CountFaces3D(double slot);
void ProjectPoint3D(double x, double y, double z, double& outX, double& outY, double& outZ);
void UnprojectPoint3D(double x, double y, double z, double& outX, double& outY, double& outZ);

// Commands kept for programs written for other platforms; they have no effect here.
void SetByteTable3D(const NumberArray& table);
void DrawSpriteCulled3D(double sprite, double a, double b, double c, double d);
void DrawText3D(const BasicString& text, double a, double b, double c, double d);
void DrawLine3D(double fromX, double fromY, double fromZ, double toX, double toY, double toZ, double size,
                double colour);
void DrawPoint3D(double x, double y, double z, double size, double colour);
void SetLightSource3D(double n, double colour, double a, double b, double c, double d, double e, double f,
                      double g);
void SetIgnoredVector3D(double a, double b, double c);
void SetIgnoredColorRange3D(double colour, double n, double a, double b);
void SetIgnoredPair3D(double n, double u);
void SetScalarPair3D(double a, double b);
void SetIgnoredFlag3D(double flag);
void EmptyCommand3D();
double IgnoredTextQuery3D(double n, const BasicString& a, const BasicString& b);
void IgnoredTextCommand3D(const BasicString& text);
