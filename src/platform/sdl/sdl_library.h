// The SDL2 functions the desktop backend calls, as a table filled when the backend starts.
// SDL2 and the many libraries behind it (X11, Wayland, PulseAudio, D-Bus) are loaded only by a
// run that opens a window: a headless run never maps them, which is most of its start-up.
#pragma once

#include <SDL2/SDL.h>

// clang-format off
#define ZV_SDL_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice) \
  X(SDL_ConvertPixels) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateWindow) \
  X(SDL_Delay) \
  X(SDL_DestroyWindow) \
  X(SDL_EventState) \
  X(SDL_FillRect) \
  X(SDL_FreeSurface) \
  X(SDL_GameControllerClose) \
  X(SDL_GameControllerGetJoystick) \
  X(SDL_GameControllerOpen) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetGlobalMouseState) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowFromID) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowSurface) \
  X(SDL_HideWindow) \
  X(SDL_Init) \
  X(SDL_InitSubSystem) \
  X(SDL_JoystickInstanceID) \
  X(SDL_LockSurface) \
  X(SDL_MapRGB) \
  X(SDL_MaximizeWindow) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_PushEvent) \
  X(SDL_Quit) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RestoreWindow) \
  X(SDL_SetHint) \
  X(SDL_SetSurfaceBlendMode) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowMaximumSize) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowMessageBox) \
  X(SDL_ShowWindow) \
  X(SDL_UnlockSurface) \
  X(SDL_UpdateWindowSurface) \
  X(SDL_UpdateWindowSurfaceRects) \
  X(SDL_UpperBlit) \
  X(SDL_free)
// clang-format on

namespace zv::platform {

struct SdlFunctions {
#define ZV_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_SDL_FUNCTIONS(ZV_SDL_MEMBER)
#undef ZV_SDL_MEMBER
};
extern SdlFunctions g_sdl;

// Loads SDL2 the first time and fills g_sdl. False, with the reason once on stderr, when the
// library or one of its functions is missing; the table is then left empty.
bool load_sdl_library();

}  // namespace zv::platform
