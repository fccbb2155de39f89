// Whether the display can give the editor an OpenGL context at all. On its own, since it needs
// the X and GLX headers, whose macros must not meet the rest of the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_opengl/juce_opengl.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

#include "VorlakEditor.h"

#include <mutex>

bool VorlakEditor::displayOffersOpenGL()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's context asks for a framebuffer of the default pixel format; where the display has
    // none (no GLX on the server, no matching visual) it goes on with no window of its own and
    // the next X call on that window is an X error that ends the host. Asked the same way first.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    int errorBase = 0, eventBase = 0;
    if (! glXQueryExtension (display, &errorBase, &eventBase))
        return false;

    const juce::OpenGLPixelFormat format;
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, format.redBits,
                               GLX_GREEN_SIZE, format.greenBits,
                               GLX_BLUE_SIZE, format.blueBits,
                               GLX_ALPHA_SIZE, format.alphaBits,
                               GLX_DEPTH_SIZE, format.depthBufferBits,
                               GLX_STENCIL_SIZE, format.stencilBufferBits,
                               GLX_ACCUM_RED_SIZE, format.accumulationBufferRedBits,
                               GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits,
                               GLX_ACCUM_BLUE_SIZE, format.accumulationBufferBlueBits,
                               GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits,
                               None };
    int found = 0;
    auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &found);
    if (configs != nullptr)
        juce::X11Symbols::getInstance()->xFree (configs);
    return configs != nullptr && found > 0;
#else
    return true;
#endif
}

juce::String VorlakEditor::openGLRendererName()
{
    // Asked once per program: a throwaway context made current on a 1 x 1 off-screen buffer,
    // then the thread's former context is put back.
    static juce::String name;
    static std::once_flag asked;
    std::call_once (asked, []
    {
#if JUCE_LINUX || JUCE_BSD
        if (! displayOffersOpenGL())
            return;
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const int attributes[] = { GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None };
        int found = 0;
        auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &found);
        if (configs == nullptr)
            return;
        if (found > 0)
        {
            if (auto context = glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True))
            {
                const int size[] = { GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None };
                if (const auto buffer = glXCreatePbuffer (display, configs[0], size))
                {
                    auto* formerDisplay = glXGetCurrentDisplay();
                    const auto formerContext = glXGetCurrentContext();
                    const auto formerDraw = glXGetCurrentDrawable(), formerRead = glXGetCurrentReadDrawable();
                    if (glXMakeContextCurrent (display, buffer, buffer, context))
                    {
                        if (const auto* text = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER)))
                            name = juce::String (text);
                        if (formerContext != nullptr && formerDisplay != nullptr)
                            glXMakeContextCurrent (formerDisplay, formerDraw, formerRead, formerContext);
                        else
                            glXMakeContextCurrent (display, None, None, nullptr);
                    }
                    glXDestroyPbuffer (display, buffer);
                }
                glXDestroyContext (display, context);
            }
        }
        juce::X11Symbols::getInstance()->xFree (configs);
#endif
    });
    return name;
}
