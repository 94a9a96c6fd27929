// The language's loading commands: sprites, animations, fonts and the background picture
// (virtual screen 0), also cross-faded. Each resolves its name through the general packed-
// archive record first (the file itself, else the archive member unpacked to a temporary
// file); the caller's name string holds the resolved path afterwards.
#pragma once

class BasicString;

void LOADSPRITE(BasicString& name, double n);
void LoadSpriteDefaultKey(BasicString& name, double n);
void LoadAnimation(const BasicString& name, double n, double frameWidth, double frameHeight);
void LoadFont(BasicString& name, double n);
void Loadbmp(BasicString& name);
void LoadBackgroundFaded(BasicString& name);
