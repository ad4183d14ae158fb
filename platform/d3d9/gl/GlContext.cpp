/*
 * Switches to the device's GL context when another is current, and deletes that context when its
 * last owner goes.
 */
#include "platform/d3d9/gl/GlContext.h"

#include <SDL.h>

GlContext::~GlContext()
{
    if (context) {
        if (SDL_GL_GetCurrentContext() == context)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
}

void GlContext::MakeCurrent() const
{
    if (context && SDL_GL_GetCurrentContext() != context)
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
}
