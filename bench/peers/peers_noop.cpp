// The trivial program whose start-up the peer benchmark's install times are net of: a Windows
// (GUI) program that, as every installer does first, reaches the desktop, and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GetDesktopWindow() != nullptr ? 0 : 1; }
