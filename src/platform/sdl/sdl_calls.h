// The backend's SDL calls by their usual names, each going through the table that
// load_sdl_library() fills. Included after every SDL header, by the backend's sources only.
#pragma once

#include "platform/sdl/sdl_library.h"

// clang-format off
#define SDL_CloseAudioDevice ::zv::platform::g_sdl.SDL_CloseAudioDevice
// Like every name here, this expands to a call through the matching g_sdl pointer, which stays
// nullptr until load_sdl_library() has returned true, so no SDL call may run before the backend
// has loaded the library. copy_to_surface uses this one for surfaces whose format is not a direct
// BGRA copy.
#define SDL_ConvertPixels ::zv::platform::g_sdl.SDL_ConvertPixels
#define SDL_CreateRGBSurfaceWithFormatFrom ::zv::platform::g_sdl.SDL_CreateRGBSurfaceWithFormatFrom
#define SDL_CreateWindow ::zv::platform::g_sdl.SDL_CreateWindow
#define SDL_Delay ::zv::platform::g_sdl.SDL_Delay
#define SDL_DestroyWindow ::zv::platform::g_sdl.SDL_DestroyWindow
#define SDL_EventState ::zv::platform::g_sdl.SDL_EventState
// Used by clear_outside to black out the parts of the window surface that the picture does not
// cover.
#define SDL_FillRect ::zv::platform::g_sdl.SDL_FillRect
#define SDL_FreeSurface ::zv::platform::g_sdl.SDL_FreeSurface
#define SDL_GameControllerClose ::zv::platform::g_sdl.SDL_GameControllerClose
#define SDL_GameControllerGetJoystick ::zv::platform::g_sdl.SDL_GameControllerGetJoystick
#define SDL_GameControllerOpen ::zv::platform::g_sdl.SDL_GameControllerOpen
#define SDL_GetCurrentVideoDriver ::zv::platform::g_sdl.SDL_GetCurrentVideoDriver
#define SDL_GetDesktopDisplayMode ::zv::platform::g_sdl.SDL_GetDesktopDisplayMode
#define SDL_GetDisplayBounds ::zv::platform::g_sdl.SDL_GetDisplayBounds
#define SDL_GetGlobalMouseState ::zv::platform::g_sdl.SDL_GetGlobalMouseState
#define SDL_GetWindowDisplayIndex ::zv::platform::g_sdl.SDL_GetWindowDisplayIndex
#define SDL_GetWindowFlags ::zv::platform::g_sdl.SDL_GetWindowFlags
#define SDL_GetWindowFromID ::zv::platform::g_sdl.SDL_GetWindowFromID
#define SDL_GetWindowSize ::zv::platform::g_sdl.SDL_GetWindowSize
#define SDL_GetWindowSurface ::zv::platform::g_sdl.SDL_GetWindowSurface
#define SDL_HideWindow ::zv::platform::g_sdl.SDL_HideWindow
// The names are object-like macros, so a call such as SDL_Init(flags) becomes a call through the
// pointer with the same arguments, and SDL's own declarations keep their names only because SDL's
// headers are read before these macros exist.
#define SDL_Init ::zv::platform::g_sdl.SDL_Init
#define SDL_InitSubSystem ::zv::platform::g_sdl.SDL_InitSubSystem
#define SDL_JoystickInstanceID ::zv::platform::g_sdl.SDL_JoystickInstanceID
#define SDL_LockSurface ::zv::platform::g_sdl.SDL_LockSurface
// Each macro needs a member of the same name in SdlFunctions, which is generated from
// ZV_SDL_FUNCTIONS, so a name added here and not there fails to compile.
#define SDL_MapRGB ::zv::platform::g_sdl.SDL_MapRGB
#define SDL_MaximizeWindow ::zv::platform::g_sdl.SDL_MaximizeWindow
#define SDL_OpenAudioDevice ::zv::platform::g_sdl.SDL_OpenAudioDevice
#define SDL_PauseAudioDevice ::zv::platform::g_sdl.SDL_PauseAudioDevice
#define SDL_PollEvent ::zv::platform::g_sdl.SDL_PollEvent
#define SDL_PushEvent ::zv::platform::g_sdl.SDL_PushEvent
#define SDL_Quit ::zv::platform::g_sdl.SDL_Quit
#define SDL_QuitSubSystem ::zv::platform::g_sdl.SDL_QuitSubSystem
#define SDL_RaiseWindow ::zv::platform::g_sdl.SDL_RaiseWindow
#define SDL_RestoreWindow ::zv::platform::g_sdl.SDL_RestoreWindow
#define SDL_SetHint ::zv::platform::g_sdl.SDL_SetHint
#define SDL_SetSurfaceBlendMode ::zv::platform::g_sdl.SDL_SetSurfaceBlendMode
#define SDL_SetWindowFullscreen ::zv::platform::g_sdl.SDL_SetWindowFullscreen
#define SDL_SetWindowMaximumSize ::zv::platform::g_sdl.SDL_SetWindowMaximumSize
#define SDL_SetWindowMinimumSize ::zv::platform::g_sdl.SDL_SetWindowMinimumSize
#define SDL_SetWindowSize ::zv::platform::g_sdl.SDL_SetWindowSize
#define SDL_SetWindowTitle ::zv::platform::g_sdl.SDL_SetWindowTitle
#define SDL_ShowCursor ::zv::platform::g_sdl.SDL_ShowCursor
#define SDL_ShowMessageBox ::zv::platform::g_sdl.SDL_ShowMessageBox
#define SDL_ShowWindow ::zv::platform::g_sdl.SDL_ShowWindow
#define SDL_UnlockSurface ::zv::platform::g_sdl.SDL_UnlockSurface
#define SDL_UpdateWindowSurface ::zv::platform::g_sdl.SDL_UpdateWindowSurface
#define SDL_UpdateWindowSurfaceRects ::zv::platform::g_sdl.SDL_UpdateWindowSurfaceRects
// SDL2's header defines SDL_BlitSurface as a macro for SDL_UpperBlit, so this entry is what the
// blit in surface_copy.cpp ends up calling.
#define SDL_UpperBlit ::zv::platform::g_sdl.SDL_UpperBlit
// SDL_free is in the table too, so memory that SDL hands back is freed by the same loaded library.
#define SDL_free ::zv::platform::g_sdl.SDL_free
// clang-format on
